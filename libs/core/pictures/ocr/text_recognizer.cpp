#include "core/pictures/ocr/text_recognizer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/png_dimensions.h"
#include "core/pictures/prepare_for_ocr.h"
#include "core/pictures/upscale_rgba.h"

namespace qm {
namespace {

// Pictures lower than this hold small lettering, which the engine reads better enlarged.
constexpr std::uint32_t kSmallLetteringHeight = 120;
constexpr std::uint32_t kLargestEnlargement = 8;

std::size_t visible_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::string_view piece : split_unicode_whitespace(text)) count += code_point_count(piece);
  return count;
}

// The texts with the most non-white-space characters compete; the one that came back most often
// wins, and among equals the one from the smallest scale (the first in `texts`).
std::string vote(const std::vector<std::string>& texts) {
  std::size_t most = 0;
  for (const auto& text : texts) most = std::max(most, visible_characters(text));
  std::vector<const std::string*> candidates;
  for (const auto& text : texts)
    if (visible_characters(text) == most) candidates.push_back(&text);
  const std::string* best = candidates.front();
  std::size_t best_count = 0;
  for (const std::string* candidate : candidates) {
    const auto count = static_cast<std::size_t>(
        std::count_if(candidates.begin(), candidates.end(), [&](const std::string* other) { return *other == *candidate; }));
    if (count > best_count) best = candidate, best_count = count;
  }
  return *best;
}

std::expected<std::string, OcrFailure> several_passes(OcrEngine& engine, ByteView png, std::uint32_t max_side,
                                                      std::uint32_t largest_scale) {
  std::vector<std::string> texts;
  std::optional<OcrFailure> first_failure;
  for (std::uint32_t scale = 2; scale <= largest_scale; ++scale) {
    auto text = ocr_picture_pass(engine, png, max_side, scale);
    if (text) {
      texts.push_back(std::move(*text));
    } else if (!first_failure) {
      first_failure = text.error();
    }
  }
  if (texts.empty()) return std::unexpected(*first_failure);
  return vote(texts);
}

}  // namespace

std::expected<std::string, OcrFailure> TextRecognizer::ocr_picture(ByteView png) const {
  const std::optional<std::uint32_t> max_side = platform_.max_image_dimension();
  if (!max_side) return std::unexpected(OcrFailure::Failed);
  const std::optional<PictureSize> size = png_dimensions(png);
  if (!size) return std::unexpected(OcrFailure::Unreadable);
  std::unique_ptr<OcrEngine> engine = platform_.create_engine_for_user_languages();
  if (!engine) return std::unexpected(OcrFailure::Unavailable);

  const std::uint32_t longer = std::max(size->width, size->height);
  const std::uint32_t fits = *max_side / longer;
  if (size->height < kSmallLetteringHeight && fits >= 2)
    return several_passes(*engine, png, *max_side, std::min(fits, kLargestEnlargement));

  auto text = ocr_picture_pass(*engine, png, *max_side, 1);
  // A large picture whose text was too small to find gets one more look at twice the size.
  if (text && text->empty() && std::uint64_t{longer} * 2 <= *max_side)
    return ocr_picture_pass(*engine, png, *max_side, 2);
  return text;
}

std::expected<std::string, OcrFailure> ocr_picture_pass(OcrEngine& engine, ByteView png, std::uint32_t max_side,
                                                        std::uint32_t scale) {
  auto picture = decode_picture_rgba(png);
  if (!picture || max_side == 0) return std::unexpected(OcrFailure::Unreadable);
  const std::uint32_t used = std::min(max_side / std::max(picture->width, picture->height), scale);

  std::optional<Bytes> prepared;
  if (used >= 2) {
    auto enlarged = upscale_rgba(*picture, used);
    auto enlarged_png = enlarged ? encode_png(enlarged->width, enlarged->height, enlarged->rgba) : std::nullopt;
    if (enlarged_png) prepared = prepare_for_ocr(*enlarged_png, max_side);
  } else {
    prepared = prepare_for_ocr(png, max_side);
  }
  if (!prepared) return std::unexpected(OcrFailure::Unreadable);

  QM_ASSIGN_OR_RETURN(auto lines, engine.recognize_lines(*prepared));
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  return joined;
}

}  // namespace qm
