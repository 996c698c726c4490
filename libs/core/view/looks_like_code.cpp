#include "core/view/looks_like_code.h"

#include <re2/re2.h>

#include "base/check.h"
#include "base/utf8.h"

namespace qm {

namespace {

// Compiled on first use and shared read-only by every thread (function-local statics).
const RE2& start_pattern() {
  static const RE2 re(R"(^(https?://|[A-Za-z]:\\|/|\{|\[|[A-Za-z0-9+/=]{16,}$))");
  QM_CHECK(re.ok(), "valid regex");
  return re;
}

// "=>" or the word "const". RE2's \b only knows ASCII word characters; the word boundary is
// spelled out with Unicode classes so that "éconst" or "constä" is not the word.
const RE2& word_pattern() {
  static const RE2 re(
      R"(=>|(?:^|[^\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}])const(?:$|[^\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}]))");
  QM_CHECK(re.ok(), "valid regex");
  return re;
}

}  // namespace

bool looks_like_code(std::string_view text) {
  auto trimmed = trim_unicode(text);
  re2::StringPiece piece(trimmed.data(), trimmed.size());
  return RE2::PartialMatch(piece, start_pattern()) || RE2::PartialMatch(piece, word_pattern());
}

}  // namespace qm
