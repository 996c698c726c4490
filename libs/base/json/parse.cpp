#include "base/json/parse.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/plain_run.h"
#include "base/utf8.h"

namespace qm::json {

const Node* Node::find(std::string_view name) const {
  for (const auto& m : members)
    if (m.name == name) return &m.value;
  return nullptr;
}

namespace {

class Parser {
 public:
  Parser(std::string_view text, std::size_t offset, const ParseOptions& options)
      : s_(text), i_(offset), options_(options) {
    // Positions count lines from the start of the text, whatever the offset.
    for (std::size_t k = 0; k < offset && k < s_.size(); ++k)
      if (s_[k] == '\n') { ++line_; line_start_ = k + 1; }
  }

  std::expected<Node, Error> value() {
    skip_ws();
    if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
    switch (s_[i_]) {
      case '{': return object();
      case '[': return array();
      case '"': return string_node();
      case 't': return literal("true", Kind::Bool, true);
      case 'f': return literal("false", Kind::Bool, false);
      case 'n': return literal("null", Kind::Null, false);
      default:
        if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) return number();
        return fail_here("expected value");
    }
  }

  std::expected<void, Error> only_whitespace_left() {
    skip_ws();
    if (i_ < s_.size()) return std::unexpected(fail_here("trailing characters").error());
    return {};
  }

  std::size_t offset() const { return i_; }

  // The member `name` of the object the text begins with (see find_top_member).
  std::optional<Node> top_member(std::string_view name) {
    skip_ws();
    if (i_ >= s_.size() || s_[i_] != '{') return std::nullopt;
    ++i_;
    std::optional<Node> found;
    for (;;) {
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != '"') return found;
      const std::size_t name_start = i_;
      auto key = string_text();
      const bool wanted = key && *key == name;
      if (!key) {
        i_ = name_start;
        if (!skip_string()) return found;
      }
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != ':') return found;
      ++i_;
      skip_ws();
      if (wanted) {
        // Named twice, the member is not known: either could be the one meant.
        if (found) return std::nullopt;
        auto member = value();
        if (!member) return std::nullopt;
        found = std::move(*member);
      } else if (!skip_value()) {
        return found;
      }
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != ',') return found;
      ++i_;
    }
  }

 private:
  Pos pos_at(std::size_t index) const {
    return {static_cast<std::uint32_t>(line_), static_cast<std::uint32_t>(index - line_start_ + 1)};
  }
  // Where the value just read ends, when values keep their positions.
  std::optional<Pos> here() const {
    if (!options_.positions) return std::nullopt;
    return end_pos();
  }
  // The position of the last character consumed.
  Pos end_pos() const { return {static_cast<std::uint32_t>(line_), static_cast<std::uint32_t>(i_ - line_start_)}; }

  std::unexpected<Error> fail_here(std::string message) const { return std::unexpected(Error{std::move(message), pos_at(i_)}); }
  std::unexpected<Error> fail_eof(std::string message) const {
    return std::unexpected(Error{std::move(message), end_pos()});
  }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        line_start_ = i_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++i_;
    }
  }

  // Steps over a string starting at its quote without reading it: any bytes, any escapes.
  bool skip_string() {
    ++i_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      i_ += c == '\\' ? 2 : 1;
    }
    return false;
  }

  // Steps over a value by its brackets and quotes alone, at any depth and without reading its
  // strings or numbers; false when the text ends first.
  bool skip_value() {
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '"') return skip_string();
    if (s_[i_] == '{' || s_[i_] == '[') {
      std::size_t open = 0;
      while (i_ < s_.size()) {
        const char c = s_[i_];
        if (c == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++i_;
        if (c == '{' || c == '[') {
          ++open;
        } else if (c == '}' || c == ']') {
          if (--open == 0) return true;
        }
      }
      return false;
    }
    const std::size_t start = i_;
    while (i_ < s_.size() && std::string_view(",:]} \t\r\n").find(s_[i_]) == std::string_view::npos) ++i_;
    return i_ > start;
  }

  std::expected<Node, Error> literal(std::string_view word, Kind kind, bool value) {
    for (char c : word) {
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (s_[i_] != c) return fail_here("expected ident");
      ++i_;
    }
    Node n;
    n.kind = kind;
    n.boolean = value;
    n.end = here();
    return n;
  }

  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

  std::expected<Node, Error> number() {
    std::size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      if (digit()) return fail_here("invalid number");
    } else if (digit()) {
      while (digit()) ++i_;
    } else {
      return fail_here("invalid number");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!digit()) return fail_here("invalid number");
      while (digit()) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!digit()) return fail_here("invalid number");
      while (digit()) ++i_;
    }
    Node n;
    n.kind = Kind::Number;
    n.text = std::string(s_.substr(start, i_ - start));
    n.end = here();
    return n;
  }

  std::expected<int, Error> hex4() {
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      char c = s_[i_];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return fail_here("invalid escape");
      v = v * 16 + d;
      ++i_;
    }
    return v;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Reads a string starting at its opening quote.
  std::expected<std::string, Error> string_text() {
    ++i_;  // opening quote
    std::string out;
    std::size_t run = i_;
    // Escapes always give valid UTF-8, so only a raw byte past ASCII calls for the check at the end.
    bool raw_non_ascii = false;
    for (;;) {
      i_ += plain_run(s_.substr(std::min(i_, s_.size())));
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        out.append(s_.substr(run, i_ - run));
        ++i_;
        break;
      }
      if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        raw_non_ascii = true;
        ++i_;
        continue;
      }
      out.append(s_.substr(run, i_ - run));
      ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          QM_ASSIGN_OR_RETURN(auto hi, hex4());
          std::uint32_t cp = static_cast<std::uint32_t>(hi);
          if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(Error{"lone leading surrogate in hex escape", end_pos()});
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
              return fail_here("unexpected end of hex escape");
            i_ += 2;
            QM_ASSIGN_OR_RETURN(auto lo, hex4());
            if (lo < 0xDC00 || lo > 0xDFFF)
              return std::unexpected(Error{"lone leading surrogate in hex escape", end_pos()});
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(lo) - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --i_;
          return fail_here("invalid escape");
      }
      run = i_;
    }
    if (raw_non_ascii && utf8_error(out)) return std::unexpected(Error{"invalid unicode code point", end_pos()});
    return out;
  }

  std::expected<Node, Error> string_node() {
    QM_ASSIGN_OR_RETURN(auto text, string_text());
    Node n;
    n.kind = Kind::String;
    n.text = std::move(text);
    n.end = here();
    return n;
  }

  std::expected<void, Error> enter() {
    if (++depth_ > options_.max_depth) return fail_here("recursion limit exceeded");
    return {};
  }

  std::expected<Node, Error> array() {
    QM_TRY(enter());
    ++i_;
    Node n;
    n.kind = Kind::Array;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
    } else {
      for (;;) {
        QM_ASSIGN_OR_RETURN(auto item, value());
        n.items.push_back(std::move(item));
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("EOF while parsing a list");
        if (s_[i_] == ']') { ++i_; break; }
        if (s_[i_] != ',') return fail_here("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == ']') return fail_here("trailing comma");
      }
    }
    --depth_;
    n.end = here();
    return n;
  }

  std::expected<Node, Error> object() {
    QM_TRY(enter());
    ++i_;
    Node n;
    n.kind = Kind::Object;
    std::vector<Pos> name_ends;  // where each name ends, to point at a repeated one
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
    } else {
      for (;;) {
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
        if (s_[i_] != '"') return fail_here("key must be a string");
        QM_ASSIGN_OR_RETURN(auto name, string_text());
        Member m;
        m.name = std::move(name);
        m.name_end = here();
        if (options_.refuse_repeated_names) name_ends.push_back(end_pos());
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
        if (s_[i_] != ':') return fail_here("expected `:`");
        ++i_;
        QM_ASSIGN_OR_RETURN(m.value, value());
        n.members.push_back(std::move(m));
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
        if (s_[i_] == '}') { ++i_; break; }
        if (s_[i_] != ',') return fail_here("expected `,` or `}`");
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == '}') return fail_here("trailing comma");
      }
    }
    if (options_.refuse_repeated_names) QM_TRY(no_repeated_name(n, name_ends));
    --depth_;
    n.end = here();
    return n;
  }

  // Checked once the object is whole, so that the names no longer move: a set of views over them
  // keeps the check linear in the number of names.
  static std::expected<void, Error> no_repeated_name(const Node& object, const std::vector<Pos>& name_ends) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(object.members.size());
    for (std::size_t i = 0; i < object.members.size(); ++i) {
      if (seen.insert(object.members[i].name).second) continue;
      Error repeated = duplicate_field(object.members[i]);
      repeated.at = name_ends[i];
      return std::unexpected(std::move(repeated));
    }
    return {};
  }

  std::string_view s_;
  std::size_t i_;
  const ParseOptions& options_;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<Node> find_top_member(std::string_view text, std::string_view name, const ParseOptions& options) {
  Parser p(text, 0, options);
  return p.top_member(name);
}

bool ended_early(const Error& parse_error) { return parse_error.message.starts_with("EOF while parsing"); }

std::expected<Node, Error> parse(std::string_view text, const ParseOptions& options) {
  Parser p(text, 0, options);
  QM_ASSIGN_OR_RETURN(auto node, p.value());
  QM_TRY(p.only_whitespace_left());
  return node;
}

std::expected<Node, Error> parse_prefix(std::string_view text, std::size_t& offset, const ParseOptions& options) {
  Parser p(text, offset, options);
  auto node = p.value();
  if (node) offset = p.offset();
  return node;
}

namespace {

// The value at `depth` (the top value is at 0); arrays and objects nested deeper than the text
// reader allows fail as they would there, before any recursion could exhaust the stack.
std::expected<Node, Error> node_of(const nlohmann::ordered_json& value, std::size_t depth,
                                   const ParseOptions& options) {
  Node n;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      n.kind = Kind::Null;
      break;
    case nlohmann::json::value_t::boolean:
      n.kind = Kind::Bool;
      n.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      n.kind = Kind::Number;
      n.text = value.dump();
      break;
    case nlohmann::json::value_t::string:
      n.kind = Kind::String;
      n.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      if (depth >= options.max_depth) return std::unexpected(Error{"recursion limit exceeded", std::nullopt});
      n.kind = Kind::Array;
      for (const auto& item : value) {
        QM_ASSIGN_OR_RETURN(auto node, node_of(item, depth + 1, options));
        n.items.push_back(std::move(node));
      }
      break;
    case nlohmann::json::value_t::object:
      if (depth >= options.max_depth) return std::unexpected(Error{"recursion limit exceeded", std::nullopt});
      n.kind = Kind::Object;
      for (const auto& [k, v] : value.items()) {
        QM_ASSIGN_OR_RETURN(auto node, node_of(v, depth + 1, options));
        n.members.push_back({k, std::nullopt, std::move(node)});
      }
      break;
    case nlohmann::json::value_t::binary:
      n.kind = Kind::Array;
      for (auto b : value.get_binary()) {
        Node item;
        item.kind = Kind::Number;
        item.text = std::to_string(b);
        n.items.push_back(std::move(item));
      }
      break;
  }
  return n;
}

}  // namespace

std::expected<Node, Error> from_value(const nlohmann::ordered_json& value, const ParseOptions& options) {
  return node_of(value, 0, options);
}

Node as_value(const Node& node) {
  Node out;
  out.kind = node.kind;
  out.boolean = node.boolean;
  out.text = node.text;
  out.items.reserve(node.items.size());
  for (const auto& item : node.items) out.items.push_back(as_value(item));
  std::unordered_map<std::string_view, std::size_t> place;
  for (const auto& m : node.members) {
    Node value = as_value(m.value);
    auto [at, fresh] = place.try_emplace(m.name, out.members.size());
    if (!fresh) {
      out.members[at->second].value = std::move(value);
      continue;
    }
    out.members.push_back({m.name, std::nullopt, std::move(value)});
  }
  return out;
}

}  // namespace qm::json
