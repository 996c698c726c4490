// Feeds any bytes to the rule compiler as a pattern typed into the settings page or read from a
// settings file would reach it, and checks what must hold: nothing crashes; no pattern the plain
// reading takes is refused by the compiler for its syntax (the settings page would call a rule
// usable that the filter then cannot compile); a pattern the check calls usable compiles and
// finds nothing in the empty text.

#include <cstddef>
#include <cstdint>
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
  return 0;
}
