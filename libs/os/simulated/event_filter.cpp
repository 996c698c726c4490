#include "os/simulated/event_filter.h"

#include <charconv>
#include <cctype>
#include <string>

namespace qm::os {

namespace {

// Recursive descent over the query; any stray character fails the whole parse.
class FilterParser {
 public:
  explicit FilterParser(std::string_view text) : text_(text) {}

  std::optional<EventFilter> whole() {
    skip_space();
    if (!take("*")) return std::nullopt;
    skip_space();
    if (at_end()) return EventFilter([](const EventRecord&) { return true; });
    if (!take("[") || !take_word("System") || !take("[")) return std::nullopt;
    auto filter = disjunction();
    if (!filter || !take("]") || !take("]")) return std::nullopt;
    skip_space();
    if (!at_end()) return std::nullopt;
    return filter;
  }

 private:
  std::optional<EventFilter> disjunction() {
    auto left = conjunction();
    while (left && take_word("or")) {
      auto right = conjunction();
      if (!right) return std::nullopt;
      left = [a = std::move(*left), b = std::move(*right)](const EventRecord& r) { return a(r) || b(r); };
    }
    return left;
  }

  std::optional<EventFilter> conjunction() {
    auto left = atom();
    while (left && take_word("and")) {
      auto right = atom();
      if (!right) return std::nullopt;
      left = [a = std::move(*left), b = std::move(*right)](const EventRecord& r) { return a(r) && b(r); };
    }
    return left;
  }

  std::optional<EventFilter> atom() {
    if (take("(")) {
      auto inner = disjunction();
      if (!inner || !take(")")) return std::nullopt;
      return inner;
    }
    if (take_word("Provider")) {
      if (!take("[") || !take("@") || !take_word("Name") || !take("=")) return std::nullopt;
      auto name = quoted();
      if (!name || !take("]")) return std::nullopt;
      return [provider = std::string(*name)](const EventRecord& r) { return r.provider == provider; };
    }
    if (take_word("EventID")) {
      if (!take("=")) return std::nullopt;
      auto id = number();
      if (!id) return std::nullopt;
      return [id = *id](const EventRecord& r) { return r.event_id == id; };
    }
    return std::nullopt;
  }

  std::optional<std::string_view> quoted() {
    skip_space();
    if (at_end() || (text_[pos_] != '\'' && text_[pos_] != '"')) return std::nullopt;
    const char q = text_[pos_++];
    auto end = text_.find(q, pos_);
    if (end == std::string_view::npos) return std::nullopt;
    auto value = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return value;
  }

  std::optional<std::uint32_t> number() {
    skip_space();
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
    if (ec != std::errc()) return std::nullopt;
    pos_ = static_cast<std::size_t>(end - text_.data());
    return value;
  }

  bool take(std::string_view token) {
    skip_space();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  // A word, not the start of a longer one.
  bool take_word(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    const std::size_t after = pos_ + word.size();
    if (after < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_'))
      return false;
    pos_ = after;
    return true;
  }

  void skip_space() {
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<EventFilter> parse_event_filter(std::string_view query) { return FilterParser(query).whole(); }

}  // namespace qm::os
