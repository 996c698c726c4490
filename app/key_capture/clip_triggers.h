#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/field_assist/field_assist_gates.h"
#include "base/id.h"

namespace qm {
class SqliteClipStore;
}

namespace qm::app {

struct AppState;
struct KeyCaptureRecord;

// One clip's typed trigger as the program keeps it.
struct ClipTrigger {
  std::string text;
  bool ignore_case = false;
  Id clip_id;
  bool operator==(const ClipTrigger&) const = default;
};

// The clips' triggers, replaced whole by each refresh, under their own lock; the typing watch
// gets a copy by message and never reads this list.
struct ClipTriggerList {
  std::mutex mutex;
  std::vector<ClipTrigger> entries;
};

// Every stored trigger in store order; the store's error text. (Its own source: the store's
// trigger texts and the typing watch's name one type alike.)
std::expected<std::vector<ClipTrigger>, std::string> read_clip_triggers(SqliteClipStore& store);


// Reads every clip's trigger again (a failed read empties the list, so nothing stale is offered)
// and hands the watch the new list.
void refresh_clip_triggers(AppState& state, KeyCaptureRecord& keys);

// Arms the typing watch with the trigger list and the field-search trigger, or disarms it when
// there is nothing to watch; a policy against triggers leaves it an empty list.
void start_typing_watch(AppState& state, KeyCaptureRecord& keys);

// The loop that looks at the trigger policy every 60 s and re-arms the watch when it changed; it
// stops when `stop` is asked, at the program's end.
class TriggerPolicyWatch {
 public:
  // `allowed_before`: the policy's answer the watch was last armed under.
  void run(AppState& state, KeyCaptureRecord& keys, std::chrono::milliseconds every, bool allowed_before);
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

// Sets the state's seam that re-reads the triggers (commands that change clips and every settings
// apply call it) and starts the thread of the policy watch, which arms triggers kept from an
// earlier run at once; the state's stop steps end it. Nothing without key capture.
void start_trigger_policy_thread(AppState& state, const std::shared_ptr<KeyCaptureRecord>& keys);

}  // namespace qm::app
