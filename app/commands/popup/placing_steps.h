#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/call.h"
#include "base/json/json_fwd.h"
#include "core/placement/placing_session.h"

namespace qm::app {

struct PopupRecord;

// The shared steps of the positioning commands: the popup's record, the screen as the placing
// rules ask it, and a copy of the session with the gap measured at the popup (the keyboard given
// back to the popup first, when asked). "the windows are not being placed" without a session.
struct PlacingChange {
  std::shared_ptr<PopupRecord> popup;
  core::PlacingScreen screen;
  core::PlacingSession session;
};
std::expected<PlacingChange, std::string> placing_change(Call& call, bool keyboard_back);

// The popup's rectangle for its mode and place on its monitor selection, at its present size:
// its tile (or its own place) for a place, the cursor otherwise.
std::expected<core::ScreenRect, std::string> popup_rect_for_mode(const PopupRecord& popup,
                                                                 const core::PlacingSession& session);

// Whether the queue window stands on its own to be placed: the failure's text when there is no
// queue part or it goes with the popup.
std::expected<void, std::string> queue_stands_on_its_own(const core::PlacingSession& session);
// The own-placed queue window at its chosen tile on its chosen monitor, as the part moved last.
std::expected<void, std::string> lay_queue_at_its_choice(PlacingChange& change);

// The end of a choice: the part moved last keeps its place and the other steps out of its way,
// the keyboard's resize starts afresh, and the copy is laid out and committed.
void finish_placing_choice(PlacingChange& change);

// The size commands' answer: {width, height} in DIP.
json::Json popup_size_json(core::PopupDipSize size);

inline constexpr std::string_view kNoQueuePart = "there is no queue part to place";

}  // namespace qm::app
