#include "core/transforms/text/letter_case.h"

#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include "base/check.h"
#include "core/transforms/text/code_points.h"

namespace qm {
namespace {

// The root locale: no language's special rules (Turkish dotted i and the like).
constexpr const char* kRootLocale = "";

enum class Mapping { Upper, Lower };

// ASCII letters move by this much between the cases.
constexpr char kCaseDistance = 'a' - 'A';

// Maps an ASCII text in place of the library call; false (with `out` as it was) for any other.
bool append_ascii_mapped(std::string& out, std::string_view text, Mapping mapping) {
  const std::size_t at = out.size();
  out.resize(at + text.size());
  const char from = mapping == Mapping::Upper ? 'a' : 'A';
  const char shift = mapping == Mapping::Upper ? static_cast<char>(-kCaseDistance) : kCaseDistance;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(at);
      return false;
    }
    out[at + i] = c >= from && c <= from + 25 ? static_cast<char>(c + shift) : c;
  }
  return true;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: opening one costs more than mapping a word.
const UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open(kRootLocale, 0, &status));
    QM_CHECK(U_SUCCESS(status) && opened, "the root case map could not be opened");
    return opened;
  }();
  return map.get();
}

int32_t map_into(std::string& out, std::size_t at, std::string_view text, Mapping mapping) {
  UErrorCode status = U_ZERO_ERROR;
  auto capacity = static_cast<int32_t>(out.size() - at);
  auto length = static_cast<int32_t>(text.size());
  char* dest = out.data() + at;
  int32_t needed = mapping == Mapping::Upper
                       ? ucasemap_utf8ToUpper(root_case_map(), dest, capacity, text.data(), length, &status)
                       : ucasemap_utf8ToLower(root_case_map(), dest, capacity, text.data(), length, &status);
  return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR ? needed : -1;
}

void append_mapped(std::string& out, std::string_view text, Mapping mapping) {
  if (append_ascii_mapped(out, text, mapping)) return;
  const std::size_t at = out.size();
  // Most texts keep their length; the rare growth (ß to SS) takes a second pass.
  out.resize(at + text.size() + text.size() / 8 + 8);
  int32_t needed = map_into(out, at, text, mapping);
  if (needed > static_cast<int32_t>(out.size() - at)) {
    out.resize(at + static_cast<std::size_t>(needed));
    needed = map_into(out, at, text, mapping);
  }
  // A text the library refuses (it cannot be, as texts here are UTF-8) is kept as it is.
  if (needed < 0) {
    out.resize(at);
    out += text;
    return;
  }
  out.resize(at + static_cast<std::size_t>(needed));
}

}  // namespace

void append_upper(std::string& out, std::string_view text) { append_mapped(out, text, Mapping::Upper); }
void append_lower(std::string& out, std::string_view text) { append_mapped(out, text, Mapping::Lower); }

std::string upper_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_upper(out, text);
  return out;
}

std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

void append_capitalised(std::string& out, std::string_view word) {
  if (word.empty()) return;
  std::size_t first = code_point_at(word, 0).length;
  append_upper(out, word.substr(0, first));
  append_lower(out, word.substr(first));
}

bool unicode_word_character(char32_t cp) {
  auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool unicode_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }
bool unicode_lowercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE); }

}  // namespace qm
