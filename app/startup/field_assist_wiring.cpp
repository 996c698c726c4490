#include "app/startup/field_assist_wiring.h"

#include <algorithm>
#include <thread>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/field_assist/install_field_assist.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/popup/popup_windows.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_reader/field_requests.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/foreground/process_integrity.h"
#include "core/assignments/site_key.h"
#include "core/field_matching/field_matching.h"
#include "core/placeholders/local_moment.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "platform/field_watch/field_watch.h"
#include "app/bridge/bridge_record.h"
#include "app/field_assist/announce.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_search/field_search.h"
#include "app/field_assist/typed_trigger/typed_trigger.h"
#include "app/field_assist/field_offer/field_offer.h"
#include "platform/window/owned_popup.h"
#include "app/key_capture/key_capture_record.h"
#include "app/paste/paste_record.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/show_toast.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"
#include "platform/paste/key_batches.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/caret_rect.h"

namespace qm::app {

namespace {

bool desktop_or_taskbar_class(std::string_view name) {
  return name == "Shell_TrayWnd" || name == "Shell_SecondaryTrayWnd" || name == "Progman" || name == "WorkerW";
}

FieldAssistParts field_assist_parts(os::Desktop& desktop, AppState& state, StateStore& records) {
  FieldAssistParts parts;
  const std::shared_ptr<platform::ForegroundApps> apps = state.platform ? state.platform->foreground_apps : nullptr;
  parts.popup_visible = [popup = std::weak_ptr(records.find<PopupRecord>())] {
    auto held = popup.lock();
    return held && popup_visible(*held);
  };
  parts.foreground_window = [apps]() -> std::optional<std::uint64_t> {
    return apps ? apps->foreground_window() : std::nullopt;
  };
  parts.window_facts = [&desktop, apps](std::uint64_t window) -> std::optional<WindowFacts> {
    if (!apps || !desktop.windows().is_window(window)) return std::nullopt;
    const auto process = apps->process_of_window(window);
    if (!process || *process == 0) return std::nullopt;
    const auto app = apps->app_of_window(window);
    if (!app) return std::nullopt;
    WindowFacts facts;
    facts.process_name = app->name;
    facts.display_name = app->display_name;
    facts.own_process = *process == desktop.processes().get_current_process_id();
    const auto class_name = desktop.windows().get_class_name(window);
    facts.desktop_or_taskbar = class_name && desktop_or_taskbar_class(*class_name);
    const auto integrity = platform::process_integrity_level(desktop.processes(), *process);
    facts.elevated = !integrity || *integrity >= os::kIntegrityHigh;
    return facts;
  };
  parts.keyboard_language = [&desktop](std::uint64_t window) -> std::uint16_t {
    const auto owner = desktop.windows().get_window_thread_process_id(window);
    const std::uint64_t layout = desktop.input().get_keyboard_layout(owner.thread_id);
    return static_cast<std::uint16_t>(layout & 0x3FF);  // the language id's primary language
  };
  parts.find_trigger = [reader = state.platform ? state.platform->urgent_reader : nullptr](
                           std::uint64_t window, std::vector<platform::TriggerCandidate> triggers) -> platform::TriggerScan {
    if (!reader) return platform::trigger_scan::NoTrigger{};
    return platform::request_field_for_assist(*reader, window, std::move(triggers));
  };
  parts.sleep = [&clock = desktop.clock()](std::chrono::milliseconds how_long) { clock.sleep_for(how_long); };
  return parts;
}

// The field watch over the desktop, in the process-wide slot; the exit empties the slot and
// removes the hooks.
std::shared_ptr<platform::FieldWatch> start_field_watch(Shell& app, os::Desktop& desktop,
                                                        const std::shared_ptr<AppState>& state,
                                                        const std::shared_ptr<FieldAssistRecord>& record) {
  if (!state->platform || !state->platform->foreground_apps) return nullptr;
  auto watch = std::make_shared<platform::FieldWatch>(
      platform::FieldWatchSystem{{desktop.automation(), desktop.com(), desktop.windows(), desktop.processes(),
                                  desktop.threads(), desktop.clock()},
                                 desktop.win_events(),
                                 state->platform->accessible_caret.get()},
      state->platform->foreground_apps);
  const std::weak_ptr<FieldAssistRecord> weak = record;
  watch->allowed = [weak_state = std::weak_ptr(state)] { return field_watch_gate(weak_state); };
  watch->accept_app = [weak](const std::string& name, ControlKind kind) { return field_watch_app_assigned(weak, name, kind); };
  watch->accept_field = [weak, clock = state->clock](const FocusedField& field) {
    return clock && field_watch_field_assigned(weak, *clock, field);
  };
  watch->deliver = [weak](platform::FieldWatchEvent event) { field_watch_send(weak, std::move(event)); };
  watch->extension_connected = [&app](std::uint32_t pid) {
    return field_watch_extension_active(app.state().find<BridgeRecord>().get(), pid);
  };
  platform::set_field_watch_slot(watch);
  state->run->add_stop_step([watch] {
    platform::set_field_watch_slot(nullptr);
    platform::stop_field_watch(*watch);
  });
  return watch;
}

std::optional<browser_protocol::TabState> tab_of(const std::shared_ptr<BridgeRecord>& bridge, std::uint32_t pid,
                                                 std::optional<browser_protocol::PageField>* field) {
  if (!bridge) return std::nullopt;
  for (const auto& [id, entry] : bridge->connection_snapshot()) {
    if (entry.browser_pid != pid || !entry.window_focused) continue;
    if (field) *field = entry.field;
    return entry.tab;
  }
  return std::nullopt;
}

TypedTriggerParts typed_trigger_parts(Shell& app, os::Desktop& desktop, AppState& state,
                                      const std::shared_ptr<KeyCaptureRecord>& keys, StateStore& records) {
  TypedTriggerParts parts;
  parts.keys = keys ? keys->key_capture : nullptr;
  parts.clip_triggers = [list = keys ? keys->triggers : nullptr] {
    std::vector<OfferableTrigger> out;
    if (!list) return out;
    std::lock_guard lock(list->mutex);
    for (const ClipTrigger& t : list->entries) out.push_back({t.text, t.ignore_case, t.clip_id});
    return out;
  };
  const std::shared_ptr<PlatformServices> platform = state.platform;
  parts.trigger_check = [reader = platform ? platform->urgent_reader : nullptr](
                            std::uint64_t window, const platform::TriggerCandidate& candidate,
                            const std::function<void()>& meanwhile) -> platform::TriggerCheck {
    if (!reader) return platform::trigger_check::NotOffered{};
    return platform::request_trigger_check(*reader, window, candidate, meanwhile);
  };
  parts.caret_rect = [&desktop, caret = platform ? platform->accessible_caret : nullptr](std::uint64_t window) {
    return platform::caret_rect_of_window(desktop.windows(), caret.get(), window);
  };
  const auto screen = platform ? platform->screen : nullptr;
  parts.monitor_of_rect = [screen](const core::ScreenRect& rect) -> std::optional<core::MonitorContext> {
    if (!screen) return std::nullopt;
    auto monitor = screen->monitor_of_rect(rect);
    return monitor ? std::optional(*monitor) : std::nullopt;
  };
  parts.cursor_position = [screen]() -> std::optional<std::pair<std::int32_t, std::int32_t>> {
    if (!screen) return std::nullopt;
    auto at = screen->cursor_position();
    return at ? std::optional(*at) : std::nullopt;
  };
  const auto apps = platform ? platform->foreground_apps : nullptr;
  // The extension's field of the focused browser window, its page rectangle placed on the window.
  parts.page_field_of_window = [&app, &desktop, apps](std::uint64_t window) -> std::optional<PageFieldOfWindow> {
    const auto pid = apps ? apps->process_of_window(window) : std::nullopt;
    if (!pid) return std::nullopt;
    std::optional<browser_protocol::PageField> field;
    if (!tab_of(app.state().find<BridgeRecord>(), *pid, &field) || !field) return std::nullopt;
    const auto frame = desktop.windows().get_window_rect(window);
    if (!frame) return std::nullopt;
    const double scale = field->rect.scale > 0 ? field->rect.scale : 1.0;
    return PageFieldOfWindow{*pid, field->ref,
                             core::ScreenRect{frame->left + static_cast<std::int32_t>(field->rect.x * scale),
                                              frame->top + static_cast<std::int32_t>(field->rect.y * scale),
                                              static_cast<std::int32_t>(field->rect.width * scale),
                                              static_cast<std::int32_t>(field->rect.height * scale)},
                             field->control == browser_protocol::PageControl::kDocument ? ControlKind::Document
                                                                                         : ControlKind::Edit};
  };
  parts.page_address_of_window = [&app, apps](std::uint64_t window) -> std::optional<std::string> {
    const auto pid = apps ? apps->process_of_window(window) : std::nullopt;
    if (!pid) return std::nullopt;
    const auto tab = tab_of(app.state().find<BridgeRecord>(), *pid, nullptr);
    return tab ? tab->domain : std::nullopt;
  };
  parts.notice = records.find<NoticeRecord>();
  return parts;
}

// The re-check's trigger list and the typing watch's arming for the window in front.
void wire_trigger_lookups(FieldAssistParts& parts, const std::shared_ptr<KeyCaptureRecord>& keys) {
  if (!keys) return;
  parts.clip_triggers = [list = keys->triggers] {
    std::vector<platform::TriggerCandidate> out;
    std::lock_guard lock(list->mutex);
    for (const ClipTrigger& t : list->entries) out.push_back({t.text, t.ignore_case});
    return out;
  };
  parts.note_accept_key = [weak = std::weak_ptr(keys->key_capture)](std::uint64_t window) -> std::optional<std::uint64_t> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    const platform::HeldOffer offer = held->hold_trigger_offer(window, false);
    return offer.held ? std::optional(offer.id) : std::nullopt;
  };
}

// The search's reach: the caret, the screen and the pointer as the typed trigger has them, the
// field's lines from the extension's report or the reader, the Backspaces over the desktop's input.
FieldSearchParts field_search_parts(Shell& app, os::Desktop& desktop, AppState& state, const TypedTriggerParts& typed,
                                    StateStore& records) {
  FieldSearchParts parts;
  parts.keys = typed.keys;
  parts.caret_rect = typed.caret_rect;
  parts.monitor_of_rect = typed.monitor_of_rect;
  parts.cursor_position = typed.cursor_position;
  const std::shared_ptr<PlatformServices> platform = state.platform;
  const auto reader = platform ? platform->urgent_reader : nullptr;
  const auto apps = platform ? platform->foreground_apps : nullptr;
  parts.line_mode = [&app, apps, reader](std::uint64_t window) {
    if (const auto pid = apps ? apps->process_of_window(window) : std::nullopt) {
      std::optional<browser_protocol::PageField> field;
      if (tab_of(app.state().find<BridgeRecord>(), *pid, &field) && field && field->multiline)
        return *field->multiline ? platform::FieldLineMode::MultiLine : platform::FieldLineMode::SingleLine;
    }
    return reader ? platform::request_field_for_search(*reader, window) : platform::FieldLineMode::Undetermined;
  };
  parts.field_text = [reader](std::uint64_t window) { return reader && platform::request_field_text(*reader, window); };
  parts.send_backspaces = [&desktop](std::uint16_t count) {
    os::Input& input = desktop.input();
    const std::vector<std::uint32_t> held = platform::held_modifier_keys(input);
    return platform::send_input_batch(input, platform::erase_inputs(input, held, count), "backspace");
  };
  parts.show_toast = [&app](std::string key) { show_toast(app, Toast{std::move(key)}); };
  parts.notice = records.find<NoticeRecord>();
  parts.process_of_window = [apps](std::uint64_t window) -> std::optional<std::uint32_t> {
    return apps ? apps->process_of_window(window) : std::nullopt;
  };
  parts.note_search_in_browser = [&app](std::optional<std::uint32_t> browser_pid) {
    const auto bridge = app.state().find<BridgeRecord>();
    return bridge && bridge->note_search_in_browser(browser_pid);
  };
  return parts;
}

// The offer's reach: the key capture, the notice window, the urgent reader, the caret, the page
// field the extension reports, the owned windows over the preview's place.
std::shared_ptr<FieldOfferParts> field_offer_parts(Shell& app, os::Desktop& desktop, AppState& state,
                                                   const std::shared_ptr<KeyCaptureRecord>& keys, StateStore& records,
                                                   const std::shared_ptr<TypedTriggers>& triggers,
                                                   const std::shared_ptr<FieldAssistRecord>& record) {
  auto parts = std::make_shared<FieldOfferParts>();
  parts->keys = keys ? keys->key_capture : nullptr;
  parts->app = &app;
  parts->notice = records.find<NoticeRecord>();
  parts->paste = triggers->paste;
  const std::shared_ptr<PlatformServices> platform = state.platform;
  const auto apps = platform ? platform->foreground_apps : nullptr;
  parts->process_of_window = [apps](std::uint64_t window) -> std::optional<std::uint32_t> {
    return apps ? apps->process_of_window(window) : std::nullopt;
  };
  parts->caret_rect = triggers->parts.caret_rect;
  parts->still_focused = [reader = platform ? platform->urgent_reader : nullptr](
                             std::uint64_t window, std::vector<std::int32_t> runtime_id, std::optional<std::string> page) {
    return reader && platform::request_field_still_focused(*reader, window, std::move(runtime_id), std::move(page));
  };
  parts->page_field_of_process = [&app, apps](std::uint64_t window) -> std::optional<ReportedPageField> {
    const auto pid = apps ? apps->process_of_window(window) : std::nullopt;
    if (!pid) return std::nullopt;
    std::optional<browser_protocol::PageField> field;
    const auto tab = tab_of(app.state().find<BridgeRecord>(), *pid, &field);
    if (!tab || !field) return std::nullopt;
    // The offer holds the site's key, not the domain as the tab spells it ("WWW.Example.org").
    return ReportedPageField{*pid, field->ref, tab->domain ? normalize_site_key(*tab->domain) : std::nullopt};
  };
  parts->covered = [&desktop, triggers](std::uint64_t window, const std::optional<core::ScreenRect>& caret) {
    auto place = trigger_preview_anchor(triggers->parts, window, {caret}, 0, false);
    if (!place) place = preview_anchor_or_pointer(triggers->parts, std::nullopt, window);
    return platform::popup_overlaps_anchor(desktop.windows(), window, place);
  };
  const std::weak_ptr<FieldAssistRecord> weak = record;
  parts->notice_busy = [weak] {
    auto held = weak.lock();
    if (!held) return false;
    std::lock_guard lock(held->search.preview_lock);
    return held->current_trigger_offer.load() != 0 || held->search.preview_number.has_value();
  };
  parts->extension_serves = [&app](std::uint32_t pid) -> std::optional<bool> {
    return field_watch_extension_active(app.state().find<BridgeRecord>().get(), pid) ? std::optional(true)
                                                                                      : std::nullopt;
  };
  parts->local_now = [clock = state.clock] {
    const LocalMoment now = local_moment(clock ? clock->now_ms() : 0);
    return std::pair{std::chrono::year_month_day{std::chrono::year{now.date.year}, std::chrono::month{now.date.month},
                                                 std::chrono::day{now.date.day}},
                     now.seconds_of_day};
  };
  return parts;
}

}  // namespace

std::function<void()> field_search_hotkey_action(Shell& app) {
  return [&app] {
    auto searches = app.state().find<FieldSearches>();
    auto record = app.state().find<FieldAssistRecord>();
    auto state = app.state().find<AppState>();
    if (searches && record && state) on_field_search_hotkey(*searches, *record, *state);
  };
}

std::shared_ptr<const FieldPaste> field_paste(Shell& app, os::Desktop& desktop, runtime::Runtime& jobs,
                                              const std::shared_ptr<KeyCaptureRecord>& keys) {
  auto paste = std::make_shared<FieldPaste>();
  paste->paste_record = [&app] { return app.state().find<PasteRecord>(); };
  paste->bridge_state = [&app]() -> std::shared_ptr<BridgeState> { return app.state().find<BridgeRecord>(); };
  paste->runtime = &jobs;
  paste->announce_inserted = [&app] {
    if (auto state = app.state().find<AppState>()) announce_in_notice(app, *state, Announcement::Inserted, std::nullopt, std::nullopt);
  };
  paste->paste_done = [weak = std::weak_ptr(keys ? keys->key_capture : nullptr)](std::uint64_t token) {
    if (auto held = weak.lock()) held->key_capture_paste_done(token);
  };
  paste->send_chord = [&desktop](const AcceptChord& chord) {
    os::Input& input = desktop.input();
    const std::vector<std::uint32_t> held = platform::held_modifier_keys(input);
    const auto events = platform::accept_chord_inputs(input, held, {chord.vk, chord.ctrl, chord.shift, chord.alt, chord.win});
    if (!platform::send_input_batch(input, events, "replayed"))
      field_assist_log().warn("the accept key could not be sent on to the application");
  };
  paste->root_in_front = [&desktop](std::uint64_t window) {
    const os::Windows& windows = desktop.windows();
    const os::Hwnd front = windows.get_foreground_window();
    return front != 0 && windows.is_window(window) &&
           windows.get_ancestor(window, os::kGaRoot) == windows.get_ancestor(front, os::kGaRoot);
  };
  return paste;
}

std::function<void(const platform::KeyCaptureEvent&)> field_assist_key_route(Shell& app) {
  return [&app](const platform::KeyCaptureEvent& event) {
    auto record = app.state().find<FieldAssistRecord>();
    if (!record) return;
    namespace ev = platform::capture_event;
    if (const auto* signal = std::get_if<ev::Signal>(&event)) (void)post_field_assist(*record, *signal);
    else if (const auto* click = std::get_if<ev::PickClick>(&event)) (void)post_field_assist(*record, *click);
    else if (const auto* trigger = std::get_if<ev::Trigger>(&event)) (void)post_field_assist(*record, *trigger);
    else if (const auto* query = std::get_if<ev::Query>(&event)) (void)post_field_assist(*record, *query);
  };
}

bool field_watch_gate(const std::weak_ptr<AppState>& state) {
  auto held = state.lock();
  return held && assignments_allowed(*held);
}

bool field_watch_app_assigned(const std::weak_ptr<FieldAssistRecord>& record, const std::string& process_name,
                              ControlKind kind) {
  auto held = record.lock();
  if (!held) return false;
  const auto list = watched_fields(*held);
  return std::ranges::any_of(*list, [&](const WatchedField& entry) {
    return entry.target.fingerprint.control == kind &&
           app_matches(entry.target.process, entry.target.domain.has_value(), process_name);
  });
}

bool field_watch_field_assigned(const std::weak_ptr<FieldAssistRecord>& record, const Clock& clock,
                                const FocusedField& field) {
  auto held = record.lock();
  if (!held) return false;
  const auto list = watched_fields(*held);
  if (list->empty()) return false;
  const LocalMoment now = local_moment(clock.now_ms());
  const std::chrono::year_month_day today{std::chrono::year{now.date.year}, std::chrono::month{now.date.month},
                                          std::chrono::day{now.date.day}};
  return !match_field_assignments(field, *list, today, now.seconds_of_day).empty();
}

void field_watch_send(const std::weak_ptr<FieldAssistRecord>& record, platform::FieldWatchEvent event) {
  if (auto held = record.lock()) (void)post_field_assist(*held, assist_event::FieldNews{std::move(event)});
}

bool field_watch_extension_active(const BridgeRecord* bridge, std::uint32_t process_id) {
  return bridge && bridge->serves_process(process_id);
}

void wire_field_assist(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                       runtime::Runtime& jobs) {
  const auto keys = records.find<KeyCaptureRecord>();
  FieldAssistParts parts = field_assist_parts(desktop, *state, records);
  wire_trigger_lookups(parts, keys);
  install_field_assist(app, records, std::move(parts));
  const auto record = records.find<FieldAssistRecord>();
  const std::shared_ptr<const FieldPaste> paste = field_paste(app, desktop, jobs, keys);
  auto triggers = std::make_shared<TypedTriggers>();
  triggers->parts = typed_trigger_parts(app, desktop, *state, keys, records);
  triggers->paste = paste;
  auto searches = std::make_shared<FieldSearches>();
  searches->parts = field_search_parts(app, desktop, *state, triggers->parts, records);
  searches->paste = paste;
  install_typed_triggers(record, triggers, [weak = std::weak_ptr(state)] { return weak.lock(); });
  install_field_search(records, record, std::move(searches), [weak = std::weak_ptr(state)] { return weak.lock(); });
  std::shared_ptr<FieldOfferParts> offer = field_offer_parts(app, desktop, *state, keys, records, triggers, record);
  record->seams.trigger_preview_anchor = [triggers, self = record.get()](const std::optional<core::ScreenRect>& anchor) {
    std::uint64_t window = 0;
    {
      std::lock_guard lock(self->offer.lock);
      window = self->offer.field_window;
    }
    const auto place = trigger_preview_anchor(triggers->parts, window, {anchor}, 0, false);
    return place ? place : preview_anchor_or_pointer(triggers->parts, std::nullopt, window);
  };
  if (auto watch = start_field_watch(app, desktop, state, record)) {
    const std::weak_ptr<platform::FieldWatch> weak = watch;
    offer->current_serial = [generation = watch->generation] { return generation->load(); };
    offer->set_watch_target = [weak](std::uint32_t pid, std::uint64_t window, std::optional<core::ScreenRect> caret,
                                     std::uint64_t token, bool fixed) {
      if (auto held = weak.lock()) platform::set_watch_target(*held, pid, window, caret, token, fixed);
    };
    record->parts.watch_processes = [weak](std::vector<std::string> processes) {
      if (auto held = weak.lock()) platform::watch_field_focus(*held, std::move(processes));
    };
    record->parts.clear_watch_target = [weak] {
      if (auto held = weak.lock()) platform::clear_watch_target(*held);
    };
    record->parts.refresh_watch = [weak] {
      if (auto held = weak.lock()) platform::field_watch_refresh(*held);
    };
  }
  install_field_offer(record, std::move(offer), [weak = std::weak_ptr(state)] { return weak.lock(); });
  record->steady_now = [&clock = desktop.clock()] { return clock.steady_now(); };
  record->tick_count = [&windows = desktop.windows()] { return windows.get_tick_count(); };
  FieldAssistReach reach;
  reach.app_state = [weak = std::weak_ptr(state)] { return weak.lock(); };
  reach.record = record;
  reach.assignments = records.find<AssignmentsRecord>();
  std::shared_ptr<FieldAssistThread> thread = FieldAssistThread::start(std::move(reach), record->events);
  if (!thread) return;
  (void)post_field_assist(*record, assist_event::ReloadAssignments{});
  state->run->add_stop_step([thread]() mutable { thread.reset(); });
}

}  // namespace qm::app
