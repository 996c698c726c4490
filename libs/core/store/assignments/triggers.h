#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"

namespace qm {

class Connection;
class ClipDatabase;

// A text trigger as two are compared for a collision: the text and whether it matches regardless
// of case. (The typing watch's owning `TriggerText` is core/capture's.)
struct ComparedTrigger {
  std::string_view text;
  bool ignore_case = false;
};

// Two triggers collide when their texts are equal byte for byte, or, when either side ignores
// case, when their full Unicode lower-case forms are. Touches no store.
bool triggers_collide(ComparedTrigger a, ComparedTrigger b);

// The trigger as stored: trimmed of Unicode white space; none (clear the trigger) when absent or
// blank. Bytes that are no UTF-8 become U+FFFD.
std::optional<std::string> clean_trigger(const std::optional<std::string>& trigger);

// One clip's trigger as the typing watch arms it.
struct StoredTrigger {
  Id clip_id;
  std::string text;
  bool ignore_case = false;
  bool operator==(const StoredTrigger&) const = default;
};

struct TriggerSetOutcome {
  enum class Kind { Set, Collides, Gone };
  Kind kind = Kind::Set;
  Id colliding;  // Collides: the clip whose trigger collides

  static TriggerSetOutcome set() { return {Kind::Set, {}}; }
  static TriggerSetOutcome collides(const Id& other) { return {Kind::Collides, other}; }
  static TriggerSetOutcome gone() { return {Kind::Gone, {}}; }
  bool operator==(const TriggerSetOutcome&) const = default;
};

// Sets the clip's trigger (cleaned; a blank one clears it) unless it collides with another clip's.
// Setting marks the clip saved; clearing leaves the mark and resets the case flag.
std::expected<TriggerSetOutcome, StoreError> set_text_trigger(ClipDatabase& store, const Id& clip_id,
                                                              const std::optional<std::string>& trigger,
                                                              bool ignore_case);

// Every stored trigger, in the order the rows come.
std::expected<std::vector<StoredTrigger>, StoreError> list_text_triggers(ClipDatabase& store);

// Building blocks on a connection whose caller holds the store lock.
// The first other clip whose trigger collides with (text, ignore_case), or none.
std::expected<std::optional<Id>, StoreError> trigger_collisions(Connection& db, std::string_view text, bool ignore_case,
                                                                std::string_view own_id_text);

}  // namespace qm
