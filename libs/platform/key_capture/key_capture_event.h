#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qm::platform {

// The events key capture hands its handler, one at a time, on its worker thread.
namespace capture_event {

// A key-down taken for the popup, named as the web platform names keys.
struct Key {
  std::string key;
  std::string code;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
  bool repeat = false;
  std::optional<std::string> dead;
  friend bool operator==(const Key&, const Key&) = default;
};

// The modifiers held changed while the popup captures.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The popup capture ended (a key in another window, a click, a foreground change).
struct CaptureEnded {
  friend bool operator==(const CaptureEnded&, const CaptureEnded&) = default;
};

// Follows CaptureEnded when the keys went to another window.
struct KeysLost {
  friend bool operator==(const KeysLost&, const KeysLost&) = default;
};

// A field-capture, hold or pick outcome (reasons: kSignal... in key_capture_state.h). `value` is
// the field token for the field-capture reasons 0 to 5; `flag` means something for 7 and 8 only.
struct Signal {
  std::uint8_t reason = 0;
  std::uint8_t flag = 0;
  std::uint64_t value = 0;
  friend bool operator==(const Signal&, const Signal&) = default;
};

// The primary click of a field pick on another program's window.
struct PickClick {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t window = 0;
  friend bool operator==(const PickClick&, const PickClick&) = default;
};

// The typed-trigger watch and its hold.
struct TriggerTyped {
  std::string text;
  std::uint64_t window = 0;
  std::uint64_t id = 0;
  bool exact = false;
  friend bool operator==(const TriggerTyped&, const TriggerTyped&) = default;
};
struct TriggerReset {
  friend bool operator==(const TriggerReset&, const TriggerReset&) = default;
};
// reason 0: accepted, 1: dropped; `second` is handed on unchanged.
struct TriggerOfferEnded {
  std::uint8_t reason = 0;
  std::uint8_t second = 0;
  std::uint64_t confirmation = 0;
  friend bool operator==(const TriggerOfferEnded&, const TriggerOfferEnded&) = default;
};
struct Trigger {
  std::variant<TriggerTyped, TriggerReset, TriggerOfferEnded> kind;
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

// The field query.
struct QueryBegun {
  std::uint64_t id = 0;
  std::uint64_t window = 0;
  friend bool operator==(const QueryBegun&, const QueryBegun&) = default;
};
struct QueryText {
  std::string text;
  std::uint64_t id = 0;
  friend bool operator==(const QueryText&, const QueryText&) = default;
};
struct QueryMove {
  std::uint64_t id = 0;
  bool down = false;
  friend bool operator==(const QueryMove&, const QueryMove&) = default;
};
struct QueryAccept {
  std::uint64_t id = 0;
  friend bool operator==(const QueryAccept&, const QueryAccept&) = default;
};
struct QueryCancel {
  std::uint64_t id = 0;
  friend bool operator==(const QueryCancel&, const QueryCancel&) = default;
};
struct QueryEnded {
  std::uint64_t id = 0;
  friend bool operator==(const QueryEnded&, const QueryEnded&) = default;
};
struct Query {
  std::variant<QueryBegun, QueryText, QueryMove, QueryAccept, QueryCancel, QueryEnded> kind;
  std::uint8_t from_hook = 0;  // 1 when the keyboard hook sent it
  friend bool operator==(const Query&, const Query&) = default;
};

// Ctrl+V was pressed in the picture window (the key itself goes on).
struct PictureCtrlV {
  std::uint64_t window = 0;
  friend bool operator==(const PictureCtrlV&, const PictureCtrlV&) = default;
};

}  // namespace capture_event

using KeyCaptureEvent =
    std::variant<capture_event::Key, capture_event::Modifiers, capture_event::CaptureEnded, capture_event::KeysLost,
                 capture_event::Signal, capture_event::PickClick, capture_event::Trigger, capture_event::Query,
                 capture_event::PictureCtrlV>;

// Receives every event, on the worker thread only.
using KeyCaptureHandler = std::shared_ptr<const std::function<void(const KeyCaptureEvent&)>>;

}  // namespace qm::platform
