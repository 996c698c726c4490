#include "app/key_capture/clip_triggers.h"

#include <thread>


#include "app/key_capture/key_capture_record.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/keys/hotkey.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/thread_start.h"

namespace qm::app {

namespace {

log::Logger& triggers_log() { return log::get("quillmere_lib::clip_triggers"); }

}  // namespace

void refresh_clip_triggers(AppState& state, KeyCaptureRecord& keys) {
  std::vector<ClipTrigger> entries;
  if (state.store) {
    auto stored = read_clip_triggers(*state.store);
    if (!stored) triggers_log().warn("the clip triggers could not be read: {}", stored.error());
    else entries = std::move(*stored);
  }
  {
    std::lock_guard lock(keys.triggers->mutex);
    keys.triggers->entries = std::move(entries);
  }
  start_typing_watch(state, keys);
}

void start_typing_watch(AppState& state, KeyCaptureRecord& keys) {
  if (!keys.key_capture) return;
  const bool allowed = triggers_allowed(state);
  std::vector<TriggerText> texts;
  if (allowed) {
    std::lock_guard lock(keys.triggers->mutex);
    texts.reserve(keys.triggers->entries.size());
    for (const ClipTrigger& trigger : keys.triggers->entries) texts.push_back({trigger.text, trigger.ignore_case});
  }
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  std::optional<std::string> search_trigger;
  if (allowed && settings.field_search_mode != FieldSearchMode::Hotkey) {
    std::string trimmed(trim_unicode(settings.field_search_trigger));
    if (!trimmed.empty()) search_trigger = std::move(trimmed);
  }
  const bool search_usable =
      allowed && (search_trigger || (settings.field_search_mode != FieldSearchMode::Trigger &&
                                     parse_hotkey(settings.field_search_hotkey).has_value()));
  const bool nothing_to_watch = !search_usable && texts.empty() && !search_trigger;
  if (!search_usable) keys.key_capture->end_field_pick();
  if ((search_usable || !nothing_to_watch) && !keys.key_capture->start_key_capture()) {
    triggers_log().warn("the typing watch could not start; triggers are not offered");
    return;
  }
  keys.key_capture->set_typing_watch(!nothing_to_watch, search_usable || search_trigger.has_value(), std::move(texts),
                                     std::move(search_trigger));
}

void TriggerPolicyWatch::run(AppState& state, KeyCaptureRecord& keys, std::chrono::milliseconds every,
                             bool allowed_before) {
  bool allowed = allowed_before;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (woken_.wait_for(lock, every, [this] { return stopped_; })) return;
    }
    const bool now_allowed = triggers_allowed(state);
    if (now_allowed == allowed) continue;
    allowed = now_allowed;
    start_typing_watch(state, keys);
  }
}

void TriggerPolicyWatch::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  woken_.notify_all();
}

// Commands that change clips, and every settings apply (the one at start too), read the triggers
// again through the state's seam; the policy thread re-arms the watch when the trigger policy
// changes. Triggers kept from an earlier run are armed at once, before the windows exist.
void start_trigger_policy_thread(AppState& state, const std::shared_ptr<KeyCaptureRecord>& keys) {
  if (!keys) return;
  state.refresh_clip_triggers = [&state, weak = std::weak_ptr(keys)] {
    if (auto held = weak.lock()) refresh_clip_triggers(state, *held);
  };
  struct PolicyThread {
    TriggerPolicyWatch watch;
    std::jthread thread;
    // Also when the run's records go without the stop steps: the loop must not wait out its minute.
    ~PolicyThread() { watch.stop(); }
  };
  auto policy = std::make_shared<PolicyThread>();
  policy->thread = runtime::start_thread("trigger-policy", [&state, keys, raw = policy.get()] {
    const bool allowed = triggers_allowed(state);
    if (state.store) {
      auto stored = read_clip_triggers(*state.store);
      if (stored && !stored->empty()) refresh_clip_triggers(state, *keys);
    }
    raw->watch.run(state, *keys, std::chrono::seconds(60), allowed);
  });
  state.run->add_stop_step([policy] {
    policy->watch.stop();
    if (policy->thread.joinable()) policy->thread.join();
  });
}

}  // namespace qm::app
