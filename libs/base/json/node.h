#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::json {

// Where a value ends in its text: 1-based line and column of its last character.
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const Pos&) const = default;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Member;

// A JSON value as read, keeping what typed readers need for exact messages: number texts as
// written, object members in document order with repeated names kept, and (for values read from
// text) the position where each value and each member name ends.
struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;             // a string's value, or a number exactly as written
  std::vector<Node> items;      // Array
  std::vector<Member> members;  // Object
  std::optional<Pos> end;       // none for values that did not come from text

  bool is_null() const { return kind == Kind::Null; }
  // The first member with this name, or null.
  const Node* find(std::string_view name) const;
};

struct Member {
  std::string name;
  std::optional<Pos> name_end;
  Node value;
};

}  // namespace qm::json
