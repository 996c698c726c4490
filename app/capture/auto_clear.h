#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {
struct ClearMoments;
struct Clip;
struct PendingDeletion;
}  // namespace qm

namespace qm::platform {
enum class SessionEvent : std::uint8_t;
}

namespace qm::app {

struct AppState;
struct CaptureRecord;

// Why the history is emptied at a moment of the session; the name is the clear's reason text.
enum class ClearReason : std::uint8_t { Quit, Lock, SignOut, Sleep, SystemEnd };

// "Quit", "Lock", "SignOut", "Sleep", "SystemEnd".
std::string_view clear_reason_name(ClearReason reason);
// Whether the settings' moments ask for a clear at this one: a system end needs both shutdown
// and restart, since the moment does not tell them apart; none asks for nothing.
bool moment_chosen(ClearReason reason, const std::optional<ClearMoments>& moments);

// What the session watch reports, on its thread: a sign-out or the system's end is noted first,
// then the moment's clear follows when the settings ask for it; a resume clears nothing.
void on_session_event(AppState& state, CaptureRecord& capture, platform::SessionEvent event);

// The moment's clear, when the settings ask for it; nothing is logged otherwise.
void session_end_hook(AppState& state, CaptureRecord& capture, ClearReason reason);

// Empties the history of every clip neither saved nor pinned, with what hangs on them: their
// payload and received files, their thumbnails, the paste queue and the undo of earlier
// deletions. Holds the history edit lock throughout; sends "clips:changed"; logs the outcome.
void clear_history_at_session_end(AppState& state, CaptureRecord& capture, std::string_view reason);

// One pass of the retention limits; "clips:changed" when it removed clips.
void apply_retention_at_start(AppState& state, CaptureRecord& capture);

// The received files of the clips: every path a files clip lists (content that is not a list of
// texts lists none) that lies in the received folder's own sub-folders.
void clear_received_files_of_clips(const CaptureRecord& capture, const std::vector<Clip>& clips);

// The files of deleted clips whose undo is over: their received files, and their payload files
// unless a stored clip uses them.
void remove_deleted_clip_files(AppState& state, const CaptureRecord& capture,
                               const std::vector<PendingDeletion>& deletions);

}  // namespace qm::app
