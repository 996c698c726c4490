// Feeds any bytes to the rule compiler as a pattern typed into the settings page or read from a
// settings file would reach it, and checks what must hold: nothing crashes; no pattern the plain
// reading takes is refused by the compiler for its syntax (the settings page would call a rule
// usable that the filter then cannot compile); a pattern the check calls usable compiles and
// finds nothing in the empty text; and in ASCII text (without the vertical tab, which only the
// Unicode \s takes) the Unicode reading of \w, \d, \s and \b finds what the compiler's own ASCII
// reading of the same pattern finds, so the rewrite keeps the expression's shape.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "base/check.h"
#include "core/capture/rule_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pattern(reinterpret_cast<const char*>(data), size);
  const auto read = qm::read_rule_pattern(pattern);
  const auto compiled = qm::build_rule_regex(pattern);
  if (!read && !compiled)
    QM_CHECK(compiled.error().kind == qm::RuleRegexError::Kind::Size, "the compiler refused a pattern the reading took");
  const auto problem = qm::check_rule_pattern(pattern);
  if (!problem) {
    QM_CHECK(compiled.has_value(), "a pattern called usable does not compile");
    QM_CHECK(!re2::RE2::PartialMatch(re2::StringPiece(), **compiled), "a pattern called usable matches the empty text");
  }
  if (compiled) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    const re2::RE2 ascii(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (ascii.ok()) {
      std::string own;  // the pattern's own ASCII bytes are a text it may well find
      for (char c : pattern)
        if (static_cast<unsigned char>(c) < 0x80 && c != '\v') own += c;
      for (const std::string_view text : {std::string_view(own), std::string_view("a"), std::string_view("ab_1 -x\n"),
                                          std::string_view("Hello, World 42!"), std::string_view("\t_ _\r\n")})
        QM_CHECK(re2::RE2::PartialMatch(text, **compiled) == re2::RE2::PartialMatch(text, ascii),
                 "the Unicode reading and the ASCII one differ in ASCII text");
    }
  }
  return 0;
}
