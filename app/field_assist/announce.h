#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/field_assist/clip_label.h"

namespace qm {
struct AppSettings;
}

namespace qm::app {

class Shell;
struct AppState;
struct FieldAssistRecord;

// What field assist tells screen-reader users; "shown" is the notice window's own word.
enum class Announcement : std::uint8_t { Shown = 0, Available = 1, Inserted = 2, Hidden = 3 };
std::string_view announcement_text(Announcement announcement);

// The announced clip's place among those offered (1-based), given only for more than one.
struct AnnouncePosition {
  std::uint32_t index = 0;
  std::uint32_t count = 0;
};

// A stored clip's label for now, in the settings' language; none when it cannot be read.
std::optional<ClipLabel> label_now(const AppState& state, const AppSettings& settings, const Id& clip_id);

// {"kind": "title"|"text", "text": …} or {"kind": "masked", "maskedBy": …}.
json::Json clip_label_json(const ClipLabel& label);
// The "notice:announce" payload: "announce", "text" (null without a label), "acceptKey",
// "toggleKey", and "position" only when given.
json::Json announce_payload(Announcement announcement, const std::optional<ClipLabel>& label,
                            const AppSettings& settings, std::optional<AnnouncePosition> position);
// Emits "notice:announce" to the notice window, the clip labelled for now; emit errors dropped.
void announce_in_notice(Shell& app, const AppState& state, Announcement announcement, std::optional<Id> clip,
                        std::optional<AnnouncePosition> position);

// One info line when a watched field gets its offer, at most once per ten minutes per route (the
// extension reported it; read through Windows in a browser the extension serves; read through
// Windows). `extension_serves` answers whether the extension reports this browser's fields
// itself (then nothing is written), or none when the browser has no connection.
void log_watched_field_armed(FieldAssistRecord& record, bool reported_by_extension,
                             std::optional<bool> extension_serves, bool preview_at_once);

}  // namespace qm::app
