#pragma once

#include <cstdint>
#include <optional>

namespace qm::platform {

// What the worker does to the key-capture state; each call takes the state lock for its body
// only, so the worker never holds it while it calls the handler.
class KeyCaptureStateAccess {
 public:
  virtual ~KeyCaptureStateAccess() = default;

  // Holds a typed trigger found in `window` (not 0) at the tick `key_time` of the key that
  // completed it: only while the typing watch is on, the popup does not capture, no pick runs
  // and no field query is open. Marks `field_trigger_seen` when a field capture runs for that
  // window. Answers the new offer id, or none when the trigger is not held.
  virtual std::optional<std::uint64_t> hold_typed_trigger(std::uint64_t window, std::uint32_t key_time,
                                                          bool is_search_trigger) = 0;

  // Closes the field query (`query_state` none) when it is still open with this id.
  virtual void close_field_query(std::uint64_t id) = 0;

  // Whether the field query with this id is still open: an operation may close it without a
  // message (the popup's capture starting, the typing watch switched off).
  virtual bool field_query_open(std::uint64_t id) = 0;
};

}  // namespace qm::platform
