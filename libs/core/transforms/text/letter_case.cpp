#include "core/transforms/text/letter_case.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "core/transforms/text/code_points.h"

namespace qm {
namespace {

// The root locale: no language's special rules (Turkish dotted i and the like).
constexpr const char* kRootLocale = "";

bool ascii_only(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

enum class Mapping { Upper, Lower };

void append_mapped(std::string& out, std::string_view text, Mapping mapping) {
  if (ascii_only(text)) {
    std::size_t at = out.size();
    out += text;
    for (std::size_t i = at; i < out.size(); ++i) {
      char& c = out[i];
      if (mapping == Mapping::Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (mapping == Mapping::Lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  icu::StringPiece source(text.data(), static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  if (mapping == Mapping::Upper) icu::CaseMap::utf8ToUpper(kRootLocale, 0, source, sink, nullptr, status);
  else icu::CaseMap::utf8ToLower(kRootLocale, 0, source, sink, nullptr, status);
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

bool is_word_character(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool is_uppercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE);
}

}  // namespace qm
