#include "app/shell/resolver.h"

#include "base/check.h"
#include "base/json/write.h"

namespace qm::app {

Resolver::Resolver(Sink sink) : sink_(std::move(sink)) {}

Resolver::Resolver(Resolver&& other) noexcept
    : sink_(std::move(other.sink_)), unanswered_text_(std::move(other.unanswered_text_)) {
  other.sink_ = nullptr;
}

Resolver::~Resolver() {
  if (sink_) take()(Answer::failure(std::move(unanswered_text_)));
}

Resolver::Sink Resolver::take() {
  QM_CHECK(sink_, "a call was answered twice");
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  return sink;
}

void Resolver::resolve(const json::Json& value) && { take()(Answer::success(json::write_compact(value))); }

void Resolver::resolve_null() && { take()(Answer::success("null")); }

void Resolver::reject(std::string message) && { take()(Answer::failure(std::move(message))); }

void Resolver::answer(Answer answer) && { take()(std::move(answer)); }

void Resolver::release() && { take(); }

}  // namespace qm::app
