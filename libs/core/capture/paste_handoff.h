#pragma once

#include <optional>
#include <string_view>

#include "core/clipboard/opt_out_mode.h"

namespace qm {

struct AppSettings;
struct Clip;

// A name that says which program a clip came from: present, not blank, and not "unknown".
bool is_known_app_name(const std::optional<std::string>& name);

// Whether a pasted clip may reach the system's clipboard history and cloud clipboard: only when
// the user hands clips over (`clipboardHandoff`, else the cloud alone is kept out) and the clip
// is not private: not masked, not from an excluded site or program, and from a program the
// program knows by name. `clip` is none when the paste names no stored clip; `readable` false
// when it names one that could not be read (gone or a store failure), which counts as private.
OptOutMode paste_handoff_mode(const AppSettings& settings, const Clip* clip, bool readable);

// The stricter of two classes: kept out of both, then out of the cloud only, then neither.
OptOutMode stricter_opt_out(OptOutMode a, OptOutMode b);

}  // namespace qm
