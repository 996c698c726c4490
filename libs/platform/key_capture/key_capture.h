#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/keys/hotkey.h"
#include "platform/key_capture/capture_channel.h"
#include "platform/key_capture/key_capture_event.h"
#include "platform/key_capture/key_capture_state.h"
#include "platform/key_capture/key_capture_state_access.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Input;
class Processes;
class Threads;
class WinEvents;
class Windows;
}  // namespace qm::os

namespace qm::platform {

struct KeyCaptureHooks;

inline constexpr const char* kKeyCaptureWorkerName = "quillmere-key-capture";

// The system calls key capture makes.
struct KeyCaptureSystem {
  os::Threads& threads;
  os::Windows& windows;
  os::Input& input;
  os::WinEvents& win_events;
  os::Processes& processes;
};

// The worker thread's body: it takes the messages until every sender is gone, and is the only
// caller of the handler.
using KeyCaptureWorkerBody =
    std::function<void(CaptureReceiver receiver, KeyCaptureStateAccess& state, const KeyCaptureHandler& handler)>;
// The worker that turns the messages into the handler's events.
KeyCaptureWorkerBody standard_key_capture_worker(const KeyCaptureSystem& system);

// The screen rectangle of the tray icon.
struct TrayRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The answer of hold_trigger_offer.
struct HeldOffer {
  bool held = false;
  std::uint64_t id = 0;
};

// Key capture: reads the keyboard and mouse of the whole desktop through low-level hooks on a
// message thread of its own while another program keeps the focus, for the popup, the typing
// watch, field search and the field pick. Starts on first use; dropping it removes the hooks and
// ends its threads. Every operation takes the state lock for its body only, and none reports a
// system error to its caller (failures are logged).
class KeyCapture {
 public:
  KeyCapture(KeyCaptureSystem system, KeyCaptureHandler handler);
  // `worker` replaces the standard worker (tests listen to the messages themselves).
  KeyCapture(KeyCaptureSystem system, KeyCaptureHandler handler, KeyCaptureWorkerBody worker);
  ~KeyCapture();
  KeyCapture(const KeyCapture&) = delete;
  KeyCapture& operator=(const KeyCapture&) = delete;

  // Idempotent: the hook thread, or none when key capture cannot run (no thread, no worker, no
  // keyboard hook; each is logged, and nothing of a failed start is left running).
  std::optional<MessageThread> start_key_capture();

  // The popup.
  bool capture_keys_for_popup(std::uint64_t target_window, std::uint64_t popup_window);
  void key_capture_release();
  bool key_capture_active() const;

  // The field capture.
  bool capture_keys_for_field(std::uint64_t field_window, std::uint64_t token, std::uint8_t flag);
  void end_field_capture(std::optional<std::uint64_t> token);
  void set_field_capture_switch(std::uint64_t token, bool on);
  void arm_field_capture_accept(std::uint64_t token, std::uint32_t time);
  // The field offer's pick went: a capture of this token still waiting for a hand-back (toggled
  // or armed) is handed back.
  void hand_back_field_capture(std::uint64_t token);
  // The field was described again: false when the capture no longer holds the keys for `token`,
  // else its screen-reader flag is stored.
  bool refresh_field_capture(std::uint64_t token, std::uint8_t flag);

  // The field query.
  std::optional<std::uint64_t> begin_field_query(std::uint64_t window);
  bool field_query_open(std::uint64_t id) const;
  void keep_field_query_keys(std::uint64_t id);
  void end_field_query(std::uint64_t id);

  // The trigger hold. confirm_trigger_offer answers 0 gone, 1 held, 2 its accept key was taken.
  HeldOffer hold_trigger_offer(std::uint64_t window, bool is_search_trigger);
  std::uint8_t confirm_trigger_offer(std::uint64_t id, std::uint64_t confirmation);
  void mark_trigger_preview_shown(std::uint64_t confirmation, std::uint32_t tag);
  bool release_trigger_offer(std::uint64_t id);
  void withdraw_trigger_hold(std::uint64_t confirmation);
  // A paste that put a clip in for the field capture with this token has ended: an accepted
  // capture goes back to waiting for its next accept, and its noted trigger is forgotten. Nothing
  // for another token or an ended capture.
  void key_capture_paste_done(std::uint64_t token);

  // The field pick.
  bool begin_field_pick();
  void end_field_pick();
  std::uint8_t pick_state() const;
  // A click or key of the pick was read and the pick goes on: the next one is taken again
  // (unless the pick is stopping).
  void field_pick_ready();

  // Settings and the program's own windows.
  void set_typing_watch(bool on, bool search_trigger_allowed, std::vector<TriggerText> trigger_texts,
                        std::optional<std::string> search_trigger);
  void set_field_keys(std::optional<FieldChord> accept, std::optional<FieldChord> toggle);
  void set_picture_window(std::optional<std::uint64_t> window);
  void set_tray_area(std::optional<TrayRect> area);
  void set_own_windows(std::uint64_t notice_window, std::uint64_t queue_window);
  void set_passing_chords(std::span<const Hotkey> chords);
  // What the setters above left in force.
  std::pair<FieldChord, FieldChord> field_keys() const;
  std::optional<std::uint64_t> picture_window() const;

  // Questions to the system.
  bool layout_uses_ime(std::uint64_t window) const;
  bool screen_reader_on() const;

  // Removes the hooks and ends its threads, joined, as dropping it does: the exit path calls it
  // so that the worker, which may hold the last handle of what its handler reaches, ends before
  // the desktop does. A later use starts them again.
  void stop();

 private:
  struct Running;
  struct Started {
    MessageThread thread;
    std::shared_ptr<KeyCaptureHooks> hooks;
  };

  std::optional<Started> ensure_running();
  std::unique_ptr<Running> start_running();
  std::uint32_t repeat_wait_now() const;
  void wake_hook_thread() const;

  KeyCaptureSystem system_;
  KeyCaptureHandler handler_;
  KeyCaptureWorkerBody worker_;
  std::shared_ptr<KeyCaptureState> state_;
  std::mutex running_mutex_;
  std::unique_ptr<Running> running_;
};

// Hands the field overlay a new mode on its own thread, where `apply` stores it and redraws when
// it differs from the current one. A refused post is dropped.
void post_overlay_mode(const MessageThread& overlay_thread, std::function<void(std::uint8_t)> apply,
                       std::uint8_t mode);

}  // namespace qm::platform
