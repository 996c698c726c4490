#include "platform/key_capture/key_capture_worker.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf8.h"
#include "core/capture/trigger_rules.h"
#include "core/keys/dead_key.h"
#include "os/input.h"
#include "os/processes.h"
#include "os/windows.h"
#include "platform/foreground/process_integrity.h"
#include "platform/key_capture/key_capture_state.h"
#include "platform/key_capture/key_class.h"
#include "platform/key_capture/key_values.h"
#include "platform/key_capture/key_to_text.h"
#include "platform/keyboard_hook/unassigned_key_tap.h"

namespace qm::platform {

namespace {

namespace msg = capture_message;
namespace ev = capture_event;

constexpr std::string_view kKeyCaptureWorkerLogTarget = "quillmere_platform_windows::key_capture";

log::Logger& key_capture_worker_log() { return log::get(kKeyCaptureWorkerLogTarget); }

std::uint32_t typed_key_modifiers(const msg::TypedKey& key) {
  return (key.ctrl ? msg::kModifierCtrl : 0) | (key.alt ? msg::kModifierAlt : 0) |
         (key.shift ? msg::kModifierShift : 0) | (key.win ? msg::kModifierWin : 0);
}

ev::Modifiers modifiers_event(std::uint32_t modifiers) {
  return {.ctrl = (modifiers & 0xFF) != 0,
          .alt = ((modifiers >> 8) & 0xFF) != 0,
          .shift = ((modifiers >> 16) & 0xFF) != 0,
          .meta = ((modifiers >> 24) & 0xFF) != 0};
}

// Removes the last character of a UTF-8 text.
void pop_last_character(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

// The worker's own state lives here, on its thread only.
class KeyCaptureWorker {
 public:
  explicit KeyCaptureWorker(KeyCaptureWorkerContext& context) : context_(context) {}

  void handle(const CaptureMessage& message) {
    std::visit([this](const auto& m) { on(m); }, message);
  }

 private:
  void emit(KeyCaptureEvent event) const {
    if (!context_.handler || !*context_.handler) return;
    // The handler's failures are its own: the next message is handled all the same.
    try {
      (*context_.handler)(event);
    } catch (const std::exception& e) {
      key_capture_worker_log().error("a key-capture event handler failed: {}", e.what());
    } catch (...) {
      key_capture_worker_log().error("a key-capture event handler failed");
    }
  }
  void emit_trigger(ev::Trigger trigger) const { emit(std::move(trigger)); }
  void emit_query(decltype(ev::Query::kind) kind) const { emit(ev::Query{std::move(kind), 0}); }

  void on(const msg::PopupKey& key) const;
  void on(const msg::ModifiersChanged& m) const { emit(modifiers_event(m.modifiers)); }
  void on(const msg::MaskTap&) const { tap_unassigned_key(context_.input); }
  void on(const msg::EndedAtKey& m) const {
    key_capture_worker_log().info("key capture ended at a key, popup visible: {}, lost: {}", m.popup_visible, m.lost);
    emit(ev::CaptureEnded{});
  }
  void on(const msg::ForegroundDuringCapture& m) const {
    key_capture_worker_log().info("foreground changed while capturing; capturing {}", m.ended ? "ended." : "goes on");
    if (m.ended) emit(ev::CaptureEnded{});
  }
  void on(const msg::EndedAtClick& m) const {
    key_capture_worker_log().info("key capture ended at a press, lost: {}", m.popup_visible);
    emit(ev::CaptureEnded{});
  }
  void on(const msg::KeysLost&) const { emit(ev::KeysLost{}); }
  void on(const msg::Forward& m);
  void on(const msg::PickClick& m) const { emit(ev::PickClick{m.x, m.y, m.root_window}); }
  void on(const msg::PickForeground& m) const;
  void on(const msg::TypedKey& key);
  void on(const msg::ResetTyping&) { clear_typed(false); }
  void on(const msg::TypingInterrupted&) const {
    if (!triggers_.empty()) emit_trigger({ev::TriggerReset{}});
  }
  void on(const msg::SetTriggers& m);

  // Typed text into a field query, and into any other program's window.
  void query_key(const msg::TypedKey& key, KeyClass key_class, std::uint64_t layout);
  void typed_key(const msg::TypedKey& key, KeyClass key_class, std::uint64_t layout);
  void typed_backspace();
  void typed_text(const msg::TypedKey& key, const std::string& text);
  // The text a character key gives after a waiting dead key; none when it only updated the
  // waiting dead key (or dropped it). `cut_on_second_dead` empties the typed text when a dead key
  // follows a dead key.
  std::optional<std::string> character_text(const msg::TypedKey& key, KeyClass key_class, std::uint64_t layout,
                                            bool cut_on_second_dead);

  void clear_typed(bool cut) {
    typed_.chars.clear();
    typed_.lost_start = cut;
  }
  bool own_window(std::uint64_t window) const {
    const auto owner = context_.windows.get_window_thread_process_id(window);
    return owner.process_id != 0 && owner.process_id == context_.processes.get_current_process_id();
  }
  std::uint64_t layout_of_window(std::uint64_t window) const {
    return context_.input.get_keyboard_layout(context_.windows.get_window_thread_process_id(window).thread_id);
  }

  KeyCaptureWorkerContext& context_;
  std::vector<TriggerText> triggers_;
  std::optional<std::string> search_trigger_;
  TypingBuffer typed_;
  std::size_t typed_limit_ = 0;
  std::optional<std::string> dead_key_;
  std::optional<std::string> query_text_;
  std::uint64_t query_text_id_ = 0;
};

void KeyCaptureWorker::on(const msg::PopupKey& key) const {
  const ev::Modifiers held = modifiers_event(key.modifiers);
  ev::Key out{.key = "Unidentified", .code = std::string(key_code(key.scan, key.extended)), .ctrl = held.ctrl,
              .alt = held.alt, .shift = held.shift, .meta = held.meta, .repeat = key.repeat, .dead = std::nullopt};
  auto take = [&out](const KeyText& text) {
    out.key = text.kind == KeyText::Kind::kDead ? "Dead" : text.text;
    if (text.kind == KeyText::Kind::kDead && !text.text.empty()) out.dead = text.text;
  };
  if (auto named = named_key(key.vk)) {
    out.key = std::move(*named);
  } else if (const KeyText altgr = held.ctrl && held.alt
                                       ? key_to_text(context_.input, key.vk, key.scan, held.shift, true, key.layout)
                                       : KeyText{};
             altgr.kind != KeyText::Kind::kNone) {
    take(altgr);
    out.ctrl = out.alt = false;
  } else if (const KeyText plain = key_to_text(context_.input, key.vk, key.scan, held.shift, false, key.layout);
             plain.kind != KeyText::Kind::kNone) {
    take(plain);
  }
  emit(std::move(out));
}

void KeyCaptureWorker::on(const msg::Forward& m) {
  if (const auto* query = std::get_if<ev::Query>(&m.event)) {
    if (const auto* begun = std::get_if<ev::QueryBegun>(&query->kind)) {
      query_text_ = std::string();
      query_text_id_ = begun->id;
      dead_key_.reset();
    } else {
      const std::optional<std::uint64_t> closing = std::visit(
          [](const auto& kind) -> std::optional<std::uint64_t> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, ev::QueryAccept> || std::is_same_v<Kind, ev::QueryCancel> ||
                          std::is_same_v<Kind, ev::QueryEnded>)
              return kind.id;
            return std::nullopt;
          },
          query->kind);
      if (closing && query_text_ && *closing == query_text_id_) {
        query_text_.reset();
        dead_key_.reset();
        clear_typed(false);
      }
    }
  }
  emit(m.event);
}

void KeyCaptureWorker::on(const msg::PickForeground& m) const {
  std::uint8_t higher = 0;
  const std::uint32_t process_id = context_.windows.get_window_thread_process_id(m.window).process_id;
  if (process_id != 0) {
    const auto own = process_integrity_level(context_.processes, context_.processes.get_current_process_id());
    const auto theirs = process_integrity_level(context_.processes, process_id);
    if (own && theirs && *own < *theirs) higher = 1;
  }
  emit(ev::Signal{kSignalPickForeground, higher, 0});
}

void KeyCaptureWorker::on(const msg::SetTriggers& m) {
  search_trigger_ = m.search;
  triggers_.clear();
  if (m.search) triggers_.push_back({*m.search, false});
  for (const TriggerText& text : m.texts) triggers_.push_back(text);
  typed_limit_ = 0;
  for (const TriggerText& trigger : triggers_) typed_limit_ = std::max(typed_limit_, code_point_count(trigger.text));
  if (!triggers_.empty()) ++typed_limit_;
  clear_typed(false);
}

void KeyCaptureWorker::on(const msg::TypedKey& key) {
  if (!key.down) return;
  const KeyClass key_kind = key_class(key.vk, typed_key_modifiers(key));
  const std::uint64_t layout = layout_of_window(key.foreground);
  // An operation may have closed the query without a message (the popup's capture starting, the
  // watch switched off): its text is then stale and the field's text before the caret unknown.
  if (query_text_ && !context_.state.field_query_open(query_text_id_)) {
    query_text_.reset();
    dead_key_.reset();
    clear_typed(true);
  }
  if (query_text_) return query_key(key, key_kind, layout);
  typed_key(key, key_kind, layout);
}

std::optional<std::string> KeyCaptureWorker::character_text(const msg::TypedKey& key, KeyClass key_kind,
                                                            std::uint64_t layout, bool cut_on_second_dead) {
  const bool altgr = key_kind == KeyClass::kAltGrCharacter;
  KeyText text = key_to_text(context_.input, key.vk, key.scan, key.shift, altgr, layout);
  if (text.kind == KeyText::Kind::kDead) {
    if (cut_on_second_dead && dead_key_) clear_typed(true);
    dead_key_ = std::move(text.text);
    return std::nullopt;
  }
  std::optional<std::string> waiting = std::exchange(dead_key_, std::nullopt);
  if (text.kind == KeyText::Kind::kNone) return std::nullopt;
  if (waiting) return compose_dead_key(*waiting, text.text);
  return std::move(text.text);
}

void KeyCaptureWorker::query_key(const msg::TypedKey& key, KeyClass key_kind, std::uint64_t layout) {
  switch (key_kind) {
    case KeyClass::kIgnored: return;
    case KeyClass::kWordEnd:
    case KeyClass::kNavigation:
    case KeyClass::kShortcut: dead_key_.reset(); return;
    case KeyClass::kBackspace:
      if (dead_key_) {
        dead_key_.reset();
      } else if (!query_text_->empty()) {
        pop_last_character(*query_text_);
        emit_query(ev::QueryText{*query_text_, query_text_id_});
      } else {
        const std::uint64_t id = query_text_id_;
        query_text_.reset();
        clear_typed(true);
        context_.state.close_field_query(id);
        emit_query(ev::QueryEnded{id});
      }
      return;
    case KeyClass::kCharacter:
    case KeyClass::kAltGrCharacter:
      if (auto text = character_text(key, key_kind, layout, false)) {
        *query_text_ += *text;
        emit_query(ev::QueryText{*query_text_, query_text_id_});
      }
      return;
  }
}

void KeyCaptureWorker::typed_key(const msg::TypedKey& key, KeyClass key_kind, std::uint64_t layout) {
  if (own_window(key.foreground)) return clear_typed(false);
  if (triggers_.empty()) return;
  switch (key_kind) {
    case KeyClass::kIgnored: return;
    case KeyClass::kBackspace: return typed_backspace();
    case KeyClass::kWordEnd:
      dead_key_.reset();
      return clear_typed(false);
    case KeyClass::kNavigation:
    case KeyClass::kShortcut:
      dead_key_.reset();
      clear_typed(true);
      return emit_trigger({ev::TriggerReset{}});
    case KeyClass::kCharacter:
    case KeyClass::kAltGrCharacter:
      if (auto text = character_text(key, key_kind, layout, true)) typed_text(key, *text);
      return;
  }
}

void KeyCaptureWorker::typed_backspace() {
  if (dead_key_) {
    dead_key_.reset();
    return clear_typed(true);
  }
  if (typed_.chars.empty()) {
    typed_.lost_start = true;
    return emit_trigger({ev::TriggerReset{}});
  }
  typed_.chars.pop_back();
  if (typed_.chars.empty()) emit_trigger({ev::TriggerReset{}});
}

void KeyCaptureWorker::typed_text(const msg::TypedKey& key, const std::string& text) {
  push_typed_text(typed_, text, typed_limit_);
  std::optional<TriggerFind> found = find_typed_trigger(typed_, triggers_);
  if (!found) return;
  const bool is_search = search_trigger_ && found->text == *search_trigger_;
  const std::optional<std::uint64_t> id =
      key.foreground == 0 ? std::nullopt : context_.state.hold_typed_trigger(key.foreground, key.time, is_search);
  if (!id) {
    key_capture_worker_log().info(
        "a typed trigger is not held: the watch is off, or the popup, a pick or a field has the keys");
    return;
  }
  emit_trigger({ev::TriggerTyped{std::move(found->text), key.foreground, *id, found->exact}});
}

}  // namespace

void run_key_capture_worker(CaptureReceiver receiver, KeyCaptureWorkerContext context) {
  KeyCaptureWorker worker(context);
  while (std::optional<CaptureMessage> message = receiver.receive()) worker.handle(*message);
}

}  // namespace qm::platform
