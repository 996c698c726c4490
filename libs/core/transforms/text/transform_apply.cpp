#include "core/transforms/text/transform_apply.h"

#include "base/utf8.h"
#include "core/transforms/text/base64_text.h"
#include "core/transforms/text/generators.h"
#include "core/transforms/text/hex_text.h"
#include "core/transforms/text/json_text.h"
#include "core/transforms/text/jwt_decode.h"
#include "core/transforms/text/letter_case.h"
#include "core/transforms/text/line_transforms.h"
#include "core/transforms/text/number_text.h"
#include "core/transforms/text/path_swap.h"
#include "core/transforms/text/qr_encode_seam.h"
#include "core/transforms/text/unicode_escape.h"
#include "core/transforms/text/word_case.h"

namespace qm {
namespace {

TransformOutput output_of(TextResult result) {
  if (!result) return failed_output(result.error());
  return text_output(std::move(*result));
}

// The transforms whose result is made from the bytes themselves, never from the characters.
bool reads_bytes(TransformId id) {
  return id == TransformId::Base64Encode || id == TransformId::HexEncode || id == TransformId::Sha256;
}

TransformOutput qr_encode(std::string_view text) {
  if (trim_unicode(text).empty()) return failed_output(TransformError::NoText);
  return qr_encode_output(text);
}

TransformOutput apply_to_valid(TransformId id, std::string_view text) {
  using enum TransformId;
  switch (id) {
    case Base64Encode: return text_output(base64_encode_text(text));
    case Base64Decode: return output_of(base64_decode_text(text));
    case HexEncode: return text_output(hex_encode_text(text));
    case HexDecode: return output_of(hex_decode_text(text));
    case UnicodeEscape: return text_output(unicode_escape_text(text));
    case UnicodeUnescape: return output_of(unicode_unescape_text(text));
    case JwtDecode: return output_of(jwt_decode_text(text));
    case JsonPretty: return output_of(json_pretty_text(text));
    case JsonMinify: return output_of(json_minify_text(text));
    case Sha256: return text_output(sha256_text(text));
    case NewGuid: return text_output(new_guid_text());
    case PathSwap: return text_output(path_swap_text(text));
    case LineEndingsCrlf: return text_output(line_endings_text(text, "\r\n"));
    case LineEndingsLf: return text_output(line_endings_text(text, "\n"));
    case TrimLines: return text_output(trim_lines_text(text));
    case DedupeLines: return text_output(dedupe_lines_text(text));
    case SortLines: return text_output(sort_lines_text(text));
    case NumberLines: return text_output(number_lines_text(text));
    case Upper: return text_output(upper_text(text));
    case Lower: return text_output(lower_text(text));
    case CamelCase: return text_output(word_case_text(text, WordCase::Camel));
    case PascalCase: return text_output(word_case_text(text, WordCase::Pascal));
    case SnakeCase: return text_output(word_case_text(text, WordCase::Snake));
    case KebabCase: return text_output(word_case_text(text, WordCase::Kebab));
    case NumberToDecimal: return output_of(number_text(text, NumberBase::Decimal));
    case NumberToHex: return output_of(number_text(text, NumberBase::Hex));
    case NumberToBinary: return output_of(number_text(text, NumberBase::Binary));
    case OcrText:
    case QrRead: return failed_output(TransformError::NotImage);
    case QrEncode: return qr_encode(text);
    case PathsFull:
    case PathsName:
    case PathsQuoted:
    case PathsSlash: return failed_output(TransformError::NotFiles);
    case PlainText: return text_output(std::string(text));
  }
  return failed_output(TransformError::NotText);
}

}  // namespace

TransformOutput transform_apply(TransformId id, std::string_view text) {
  if (reads_bytes(id) || !utf8_error(text)) return apply_to_valid(id, text);
  return apply_to_valid(id, utf8_lossy(text));
}

TransformOutput transform_apply_to_utf8(TransformId id, std::string_view utf8_text) {
  return apply_to_valid(id, utf8_text);
}

}  // namespace qm
