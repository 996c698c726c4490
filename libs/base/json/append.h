#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::json {

// The compact writer's form appended to a text piece by piece, for wire formats that fix the order
// of members and which of them are left out: a record is written straight into its message's
// text instead of being built as a value first. Strings are escaped exactly as write_compact
// escapes them (\" \\ \b \f \n \r \t, other control characters as \u00xx, everything else as its
// UTF-8 bytes, invalid UTF-8 replaced with U+FFFD).
void append_string(std::string& out, const std::string& text);

// One JSON object: "{", each member as `"name":value` with "," between them, "}" at end().
// Member names are the program's own ASCII names and are written as they are.
class ObjectAppender {
 public:
  explicit ObjectAppender(std::string& out);

  // Writes the name and ":" and hands back the text for a nested writer to append the value.
  std::string& name(std::string_view member);

  void string(std::string_view member, const std::string& value);
  void integer(std::string_view member, std::int64_t value);
  void unsigned_integer(std::string_view member, std::uint64_t value);
  void boolean(std::string_view member, bool value);
  void null(std::string_view member);
  void end();

 private:
  std::string& out_;
  bool first_ = true;
};

// "[", the items each appended by `append(out, item)` with "," between them, "]".
template <typename Items, typename Append>
void append_array(std::string& out, const Items& items, Append append) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    append(out, item);
  }
  out += ']';
}

}  // namespace qm::json
