#include "base/json/append.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/json/plain_run.h"
#include "base/json/write.h"
#include "base/utf8.h"

namespace qm::json {

namespace {

// The compact writer's escape of each byte it escapes (control characters, quotation mark and
// backslash), taken from the writer once; every other byte of valid UTF-8 it writes as it is.
const std::array<std::string, 128>& escapes() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> out;
    for (int c = 0; c < 128; ++c) {
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      const std::string quoted = write_compact(Json(std::string(1, static_cast<char>(c))));
      out[c] = quoted.substr(1, quoted.size() - 2);
    }
    return out;
  }();
  return table;
}

template <typename T>
void append_number(std::string& out, T value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

void append_string(std::string& out, const std::string& text) {
  // A text needing no escape (all of a base64 part) is copied whole, after one look at its bytes.
  if (plain_run(text) == text.size()) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Invalid UTF-8 is the writer's to replace.
  if (utf8_error(text)) {
    out += write_compact(Json(text));
    return;
  }
  const auto& escape = escapes();
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, run, i - run);
    out += escape[byte];
    run = i + 1;
  }
  out.append(text, run, std::string::npos);
  out += '"';
}

ObjectAppender::ObjectAppender(std::string& out) : out_(out) { out_ += '{'; }

std::string& ObjectAppender::name(std::string_view member) {
  if (!first_) out_ += ',';
  first_ = false;
  out_ += '"';
  out_ += member;
  out_ += "\":";
  return out_;
}

void ObjectAppender::string(std::string_view member, const std::string& value) { append_string(name(member), value); }
void ObjectAppender::integer(std::string_view member, std::int64_t value) { append_number(name(member), value); }
void ObjectAppender::unsigned_integer(std::string_view member, std::uint64_t value) {
  append_number(name(member), value);
}
void ObjectAppender::boolean(std::string_view member, bool value) { name(member) += value ? "true" : "false"; }
void ObjectAppender::null(std::string_view member) { name(member) += "null"; }
void ObjectAppender::end() { out_ += '}'; }

}  // namespace qm::json
