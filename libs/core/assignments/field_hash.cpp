#include "core/assignments/field_hash.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/crypto/sha256.h"

namespace qm {
namespace {

// Separators of title pieces, each with one blank on either side.
constexpr std::array<std::string_view, 4> kTitleSeparators{" - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " | "};

constexpr std::int32_t kCustomControl = 50025;
constexpr std::int32_t kGroupControl = 50026;
constexpr std::int32_t kPaneControl = 50033;
constexpr std::size_t kMostAncestors = 3;
constexpr std::size_t kMostTitleHashes = 3;

// The earliest separator in `text`: its offset and length, or npos.
std::pair<std::size_t, std::size_t> next_separator(std::string_view text) {
  std::pair<std::size_t, std::size_t> best{std::string_view::npos, 0};
  for (std::string_view separator : kTitleSeparators) {
    auto at = text.find(separator);
    if (at < best.first) best = {at, separator.size()};
  }
  return best;
}

void add_segment(std::vector<std::string>& segments, std::vector<std::string>& lowered, std::string_view piece) {
  auto folded = fold_key_text(piece);
  if (!folded) return;
  std::string lower = unicode_lower(*folded);
  if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) return;
  lowered.push_back(std::move(lower));
  segments.push_back(std::move(*folded));
}

}  // namespace

std::string field_text_hash(std::string_view text) {
  Sha256 digest;
  digest.update(kFieldHashLabel).update_byte(0).update(key_lower(text));
  return to_hex(digest.finish(), 16);
}

std::vector<std::string> title_segments(std::string_view title) {
  std::vector<std::string> segments;
  std::vector<std::string> lowered;
  std::string_view rest = title;
  for (;;) {
    auto [at, length] = next_separator(rest);
    if (at == std::string_view::npos) break;
    add_segment(segments, lowered, rest.substr(0, at));
    rest.remove_prefix(at + length);
  }
  add_segment(segments, lowered, rest);
  return segments;
}

std::vector<std::string> title_hashes(std::span<const std::string> segments) {
  std::size_t skip = segments.size() > kMostTitleHashes ? segments.size() - kMostTitleHashes : 0;
  std::vector<std::string> hashes;
  for (const std::string& segment : segments.subspan(skip)) hashes.push_back(field_text_hash(segment));
  return hashes;
}

std::vector<AncestorFeatures> ancestor_features(std::span<const FieldAncestor> ancestors, std::size_t limit,
                                                std::span<const std::string> segments) {
  std::size_t count = std::min({limit, kMostAncestors, ancestors.size()});
  std::vector<std::string> lowered_segments;
  for (const std::string& segment : segments) lowered_segments.push_back(unicode_lower(segment));
  std::vector<AncestorFeatures> features;
  for (const FieldAncestor& ancestor : ancestors.first(count)) {
    AncestorFeatures feature{ancestor.control_type, std::nullopt};
    bool named_kind = ancestor.control_type == kCustomControl || ancestor.control_type == kGroupControl ||
                      ancestor.control_type == kPaneControl;
    std::string name = key_lower(ancestor.name);
    bool shows_title = std::any_of(lowered_segments.begin(), lowered_segments.end(),
                                   [&](const std::string& s) { return name.find(s) != std::string::npos; });
    if (named_kind && !name.empty() && !shows_title) feature.name_hash = field_text_hash(name);
    features.push_back(std::move(feature));
  }
  return features;
}

std::optional<std::string> app_name_key(std::string_view process_name) {
  auto folded = fold_key_text(process_name);
  if (!folded) return std::nullopt;
  if (folded->size() > 4 && ends_with_ascii_ci(*folded, ".exe")) folded->resize(folded->size() - 4);
  return folded;
}

}  // namespace qm
