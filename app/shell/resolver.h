#pragma once

#include <functional>
#include <string>

#include "app/shell/answer.h"
#include "base/json/json_fwd.h"

namespace qm::app {

// The one-shot answer channel back to the calling page. Answering consumes it, so a call is
// answered at most once; a resolver destroyed unanswered answers with its unanswered text, so a
// call whose work is lost (a task destroyed by shutdown, an invoke dropped on the floor) is still
// answered exactly once. Only `release` drops a call without an answer: the shell then answers it
// itself (an unknown command).
class Resolver {
 public:
  using Sink = std::move_only_function<void(Answer)>;

  Resolver() = default;  // unarmed: answering it is a broken invariant
  explicit Resolver(Sink sink);
  ~Resolver();
  Resolver(Resolver&& other) noexcept;
  Resolver& operator=(Resolver&&) = delete;

  void resolve(const json::Json& value) &&;
  void resolve_null() &&;
  void reject(std::string message) &&;
  void answer(Answer answer) &&;
  void release() &&;

  bool armed() const { return static_cast<bool>(sink_); }
  // The error a destroyed, unanswered resolver sends.
  void set_unanswered_text(std::string text) { unanswered_text_ = std::move(text); }

 private:
  Sink take();

  Sink sink_;
  std::string unanswered_text_ = "the command ended without an answer";
};

}  // namespace qm::app
