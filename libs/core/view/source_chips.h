#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/json_fwd.h"
#include "core/store/clips/clip_sources.h"

namespace qm {

// A program or a site the recent clips came from, with how many of them did.
struct SourceChip {
  enum class Kind { App, Site };
  Kind kind = Kind::App;
  std::string text;                    // the program name or the site
  std::optional<std::string> icon_id;  // a program's name trimmed and lower-cased; none when empty or a site
  std::size_t count = 0;
  bool operator==(const SourceChip&) const = default;
};

// A program icon worth preparing for a chip: the name, with the first program file seen for it.
struct ChipIconRequest {
  std::string name;
  std::optional<std::string> exe;
  bool operator==(const ChipIconRequest&) const = default;
};

struct SourceChips {
  std::vector<SourceChip> chips;
  std::vector<ChipIconRequest> icons;
};

inline constexpr std::size_t kSourceChipLimit = 8;

// The chips of the examined clips, newest first (equal times in the given order): a clip with a
// site counts for that site alone, else one with a program name for that program (the exact
// text: names differing in case or spaces are two chips sharing an icon id). A clip whose stored
// site is empty counts for no chip, since neither chip's filter would list it. At most
// `kSourceChipLimit` chips, in the order of each source's newest clip.
SourceChips source_chips(std::span<const ClipSource> sources);

// {"kind", "app", "site", "iconId", "count"} per chip.
json::Json serialize_source_chips(const std::vector<SourceChip>& chips);

}  // namespace qm
