#pragma once

#include <ostream>
#include <string>

namespace qm::app {

// What a page's call resolves or rejects with. Success carries the value as compact JSON text
// ("null" for a command without a result); failure carries the error's message, which the
// transport hands to the page as a JSON string.
struct Answer {
  bool ok = false;
  std::string text;

  static Answer success(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer failure(std::string message) { return {false, std::move(message)}; }
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.ok ? "ok " : "error ") << a.text;
}

}  // namespace qm::app
