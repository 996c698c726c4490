#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/placeholders/local_moment.h"
#include "core/store/clips/masked_by.h"

namespace qm {

struct Clip;

// A clip in one short line: its title, its first line of text, or only why it is masked.
struct ClipLabel {
  enum class Kind : std::uint8_t { Title, Text, Masked };
  Kind kind = Kind::Text;
  std::string text;
  std::optional<MaskedBy> masked_by;
  friend bool operator==(const ClipLabel&, const ClipLabel&) = default;
};

// The most characters a label text has.
inline constexpr std::size_t kLabelCharacters = 80;

// Up to 80 characters the text stays; a longer one keeps its first 79 and "…". Counted in
// characters; invalid UTF-8 is repaired first.
std::string shorten_label(std::string_view text);

// What stands for a picture or files clip: the picture's facts, or the files' names joined by
// ", ".
std::string clip_summary_text(const Clip& clip);

// The clip's label, with placeholders shown as they would be pasted at this local moment; the
// clipboard placeholder shows a stand-in in the language ("de": German, otherwise English), never
// the clipboard itself.
ClipLabel clip_search_label(const Clip& clip, const LocalDate& date, std::uint32_t seconds_of_day,
                            std::string_view language);

}  // namespace qm
