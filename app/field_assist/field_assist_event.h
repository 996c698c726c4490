#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/id.h"
#include "browser_protocol/records.h"
#include "platform/field_reader/field_reader.h"
#include "platform/key_capture/key_capture_event.h"

namespace qm::app {

// The messages of the field-assist thread, in their fixed order. The payloads handled by the
// offer, the typed trigger, the search and the pick are theirs to read.
namespace assist_event {
struct FieldNews {
  platform::FieldWatchEvent news;
};
using OfferKey = platform::capture_event::Signal;    // a field offer's key or the pick's key
using PickKey = platform::capture_event::PickClick;  // a click during a field pick
struct PreviewDrawn {
  std::uint64_t notice = 0;
  std::uint32_t answer = 0;
};
struct OfferPreviewShown {
  bool shown = false;
  std::uint64_t notice = 0;
  std::uint64_t generation = 0;
};
struct PreviewGone {
  std::uint64_t notice = 0;
};
using TypedTrigger = platform::capture_event::Trigger;
using FieldSearch = platform::capture_event::Query;
struct TriggerPreviewShown {
  bool shown = false;
  std::uint64_t notice = 0;
  std::uint64_t offer = 0;
};
struct ReloadAssignments {};
struct WatchListReady {};
struct WatchListCleared {};
struct PopupShown {};
struct PopupHidden {};
// The requester's flag: 0 waiting, 1 taken by the field-assist thread, 2 given up.
struct BeginPick {
  std::function<bool(bool begun)> reply;  // false once the waiting command gave up
  std::shared_ptr<std::atomic<std::uint8_t>> abandoned;
  Id clip_id;
};
struct PickClose {
  bool bring_back = false;
};
struct PickDim {
  std::uint8_t dim = 0;
};
// A field the user picked through a page (a right-click), as the extension reported it.
struct PageFieldNews {
  browser_protocol::ContextPick pick;
  std::uint32_t browser_pid = 0;
};
}  // namespace assist_event

using FieldAssistEvent =
    std::variant<assist_event::FieldNews, assist_event::OfferKey, assist_event::PickKey, assist_event::PreviewDrawn,
                 assist_event::OfferPreviewShown, assist_event::PreviewGone, assist_event::TypedTrigger,
                 assist_event::FieldSearch, assist_event::TriggerPreviewShown, assist_event::ReloadAssignments,
                 assist_event::WatchListReady, assist_event::WatchListCleared, assist_event::PopupShown,
                 assist_event::PopupHidden, assist_event::BeginPick, assist_event::PickClose, assist_event::PickDim,
                 assist_event::PageFieldNews>;
static_assert(std::variant_size_v<FieldAssistEvent> == 18);

}  // namespace qm::app
