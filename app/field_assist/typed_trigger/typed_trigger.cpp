#include "app/field_assist/typed_trigger/typed_trigger.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_paste/page_paste.h"
#include "app/state/app_state.h"
#include "app/windows/notice/field_preview.h"
#include "app/windows/notice/notice_window.h"
#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"
#include "core/capture/site_matching.h"
#include "core/keys/field_key.h"
#include "core/settings/settings_store.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

namespace tc = platform::trigger_check;
using platform::TriggerRefusal;

constexpr std::string_view kSearchLabel = "QuillmereSearch";
constexpr std::uint8_t kOfferEnded = 0;
constexpr std::uint8_t kOfferAcceptedEarly = 2;

AppSettings settings_of(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

std::int64_t elapsed_ms(FieldAssistRecord& record, Moment start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(record.steady_now() - start).count();
}

// The search trigger in force: trimmed, and only while the search may begin from a trigger.
std::optional<std::string> search_trigger_of(const AppSettings& settings) {
  if (settings.field_search_mode == FieldSearchMode::Hotkey) return std::nullopt;
  const std::string& text = settings.field_search_trigger;
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool refused_outright(TriggerRefusal reason) {
  return reason == TriggerRefusal::NotInFront || reason == TriggerRefusal::Password ||
         reason == TriggerRefusal::OtherWindow || reason == TriggerRefusal::Selection;
}
bool text_field_unless_caret(TriggerRefusal reason) {
  return reason == TriggerRefusal::NoFocus || reason == TriggerRefusal::Asleep || reason == TriggerRefusal::NoCaret ||
         reason == TriggerRefusal::NoAnswer;
}

// Refusal B's tests: a window of a program of ordinary rights, typed without an input method,
// that the settings do not leave alone.
bool window_may_take_trigger(FieldAssistRecord& record, const AppState& state, std::uint64_t window) {
  if (window == 0) return false;
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  if (!facts || facts->elevated) return false;
  if (!record.parts.keyboard_language || input_method_language(record.parts.keyboard_language(window))) return false;
  return !foreground_app_left_alone(state);
}

bool desktop_or_taskbar(FieldAssistRecord& record, std::uint64_t window) {
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  return facts && facts->desktop_or_taskbar;
}

std::uint32_t capped(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

void clear_preview(const TypedTriggers& triggers, std::uint64_t notice_id) {
  if (auto notice = triggers.parts.notice.lock()) post_notice_clear(notice, notice_id);
}

void post_preview(TypedTriggers& triggers, const AppState& state, ClipLabel label, core::ScreenRect place,
                  std::optional<AnnouncePosition> position, std::uint64_t offer_id) {
  auto notice = triggers.parts.notice.lock();
  if (!notice) return;
  const AppSettings settings = settings_of(state);
  FieldPreview preview;
  preview.accept_key = field_key_names(accept_key_in_force(settings.field_accept_key));
  preview.toggle_key = field_key_names(toggle_key_in_force(settings.field_toggle_key));
  preview.text = std::move(label);
  if (position) preview.position = std::pair{position->index, position->count};
  post_notice_preview(notice, TriggerPreviewRequest{{std::move(preview), place, notice, triggers.record.lock()},
                                                    offer_id, offer_id});
}

// Step 10's reader: the anchor when the trigger stands, none for the caret, or refused.
struct ReaderVerdict {
  bool offered = false;
  PreviewAnchor anchor;
  bool stood = false;
};
ReaderVerdict ask_reader(TypedTriggers& triggers, const AppSettings& settings, const platform::TriggerCandidate& candidate,
                         std::uint64_t window, bool keys_suffice, const std::function<void()>& meanwhile) {
  const TypedTriggerParts& parts = triggers.parts;
  const platform::TriggerCheck check = parts.trigger_check ? parts.trigger_check(window, candidate, meanwhile)
                                                           : platform::TriggerCheck{tc::NotOffered{}};
  if (const auto* stands = std::get_if<tc::Stands>(&check)) {
    if (frame_site_left_alone(stands->frame, settings.excluded_sites)) {
      field_assist_log().info("a typed trigger is not offered: a frame of a website left alone");
      return {};
    }
    return {true, {stands->anchor}, true};
  }
  const TriggerRefusal reason = std::get<tc::NotOffered>(check).reason;
  const char* name = platform::trigger_refusal_name(reason);
  if (refused_outright(reason)) {
    field_assist_log().info("a typed trigger is not offered: {} at the caret", name);
    return {};
  }
  if (text_field_unless_caret(reason) && !(parts.caret_rect && parts.caret_rect(window))) {
    field_assist_log().info("a typed trigger is not offered: no text field, {} at the caret", name);
    return {};
  }
  if (!keys_suffice) {
    field_assist_log().info("a typed trigger is not offered: not known to stand on its own, {} at the caret", name);
    return {};
  }
  field_assist_log().info("a typed trigger is offered from the keys alone: {} at the caret", name);
  return {true, {}};
}

}  // namespace

bool offer_typed_trigger(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state, std::string trigger,
                         std::uint64_t window, std::uint64_t token, bool keys_suffice) {
  withdraw_trigger_offer(triggers, record, 0);
  field_assist_log().info("a typed trigger was found");
  const Moment start = record.steady_now();
  const AppSettings settings = settings_of(state);
  const std::optional<std::string> search_trigger = search_trigger_of(settings);
  const auto refuse = [&](std::string_view line) {
    if (!line.empty()) field_assist_log().info("{}", line);
    pass_on_pending_accept_key(triggers, state, token, window);
    return false;
  };

  const bool pick_pending = record.handlers.field_pick_pending && record.handlers.field_pick_pending();
  if (!triggers_allowed(state) || popup_visible(record) || pick_pending)
    return refuse("a typed trigger is not offered: triggers off, or the popup or a pick has the keys");

  const bool is_clip = trigger != search_trigger;
  platform::TriggerCandidate candidate{trigger, true};
  Id clip;
  if (is_clip) {
    const std::vector<OfferableTrigger> list = triggers.parts.clip_triggers ? triggers.parts.clip_triggers()
                                                                            : std::vector<OfferableTrigger>{};
    const auto found = std::ranges::find(list, trigger, &OfferableTrigger::text);
    if (found == list.end()) return refuse("");
    clip = found->clip;
    candidate.ignore_case = found->ignore_case;
  }

  if (!window_may_take_trigger(record, state, window))
    return refuse("a typed trigger is not offered: higher rights, an input method, or an application left alone");
  if (website_left_alone(triggers, state, window)) return refuse("a typed trigger is not offered: a website left alone");
  if (desktop_or_taskbar(record, window))
    return refuse("a typed trigger is not offered: the desktop or a taskbar has no text field");

  PreviewAnchor anchor;
  bool page_stands = false;
  if (const auto page_field = page_field_of_window(triggers, window)) {
    switch (ask_page_for_trigger(triggers, candidate, *page_field)) {
      case PageTriggerAnswer::PageStands:
        anchor.rect = page_field->rect;
        page_stands = true;
        break;
      case PageTriggerAnswer::PageDoesNot:
        return refuse("a typed trigger is not offered: the page says it does not stand there");
      case PageTriggerAnswer::PageCannotTell:
      case PageTriggerAnswer::NoPage: break;
    }
  }
  // The clip's label is a store read that needs no answer of the reader: it is read while the
  // reader works on the trigger check, when there is one.
  std::optional<ClipLabel> label;
  bool label_read = false;
  const auto read_label = [&] {
    if (std::exchange(label_read, true)) return;
    if (!is_clip) label = ClipLabel{ClipLabel::Kind::Text, std::string(kSearchLabel), {}};
    else label = label_now(state, settings, clip);
  };
  if (!page_stands) {
    const ReaderVerdict verdict = ask_reader(triggers, settings, candidate, window, keys_suffice, read_label);
    if (!verdict.offered) return refuse("");
    anchor = verdict.anchor;
    page_stands = verdict.stood;
  }

  read_label();
  std::optional<core::ScreenRect> place = trigger_preview_anchor(triggers.parts, window, anchor, 0, false);
  if (!place) place = preview_anchor_or_pointer(triggers.parts, std::nullopt, window);
  if (!label || !place) return refuse("a typed trigger is not offered: its clip or a place for the preview is missing");

  const std::uint64_t offer_id = record.trigger_offer_seq.fetch_add(1) + 1;
  const std::uint8_t tied = triggers.parts.keys ? triggers.parts.keys->confirm_trigger_offer(token, offer_id) : kOfferEnded;
  const std::int64_t ms = elapsed_ms(record, start);
  if (tied == kOfferEnded) {
    field_assist_log().info("a typed trigger is not offered: a key, a press or a window ended it first ({} ms)", ms);
    return false;
  }
  field_assist_log().info("a typed trigger is offered ({} ms)", ms);
  const std::optional<AnnouncePosition> position = make_room_in_field_offer(record, window, trigger);
  {
    std::lock_guard lock(triggers.lock);
    triggers.offer = TriggerOffer{.state = TriggerOfferState::WaitingForPreview,
                                  .notice_id = 0,
                                  .trigger = is_clip ? trigger : *search_trigger,
                                  .ignore_case = is_clip ? candidate.ignore_case : true,
                                  .id = offer_id,
                                  .window = window,
                                  .is_clip = is_clip,
                                  .clip = clip,
                                  .drawn = false,
                                  .stood = page_stands};
  }
  record.current_trigger_offer.store(offer_id);
  if (tied == kOfferAcceptedEarly) {
    field_assist_log().info("a typed trigger was accepted before its preview showed");
    replace_accepted_trigger(triggers, record, state, offer_id);
    return true;
  }
  post_preview(triggers, state, std::move(*label), *place, position, offer_id);
  return true;
}

void withdraw_trigger_offer(TypedTriggers& triggers, FieldAssistRecord& record, std::uint64_t id) {
  TriggerOffer old;
  {
    std::lock_guard lock(triggers.lock);
    if (triggers.offer.state == TriggerOfferState::None) return;
    if (id != 0 && triggers.offer.id != id) return;
    old = std::exchange(triggers.offer, TriggerOffer{});
  }
  record.current_trigger_offer.store(0);
  if (triggers.parts.keys) triggers.parts.keys->withdraw_trigger_hold(old.id);
  if (old.state == TriggerOfferState::PreviewShown) clear_preview(triggers, old.notice_id);
}

void pass_on_pending_accept_key(TypedTriggers& triggers, const AppState& state, std::uint64_t token,
                                std::uint64_t window) {
  if (!triggers.parts.keys || !triggers.parts.keys->release_trigger_offer(token)) return;
  if (triggers.paste) send_accept_key_on(*triggers.paste, state, window);
}

bool website_left_alone(const TypedTriggers& triggers, const AppState& state, std::uint64_t window) {
  const AppSettings settings = settings_of(state);
  if (settings.excluded_sites.empty() || !triggers.parts.page_address_of_window) return false;
  const auto address = triggers.parts.page_address_of_window(window);
  if (!address) return false;
  const auto key = normalize_site_key(*address);
  return key && site_matches_any(settings.excluded_sites, *key);
}

std::optional<PageFieldOfWindow> page_field_of_window(const TypedTriggers& triggers, std::uint64_t window) {
  return triggers.parts.page_field_of_window ? triggers.parts.page_field_of_window(window) : std::nullopt;
}

PageTriggerAnswer ask_page_for_trigger(const TypedTriggers& triggers, const platform::TriggerCandidate& trigger,
                                       const PageFieldOfWindow& field) {
  const std::shared_ptr<BridgeState> held =
      triggers.paste && triggers.paste->bridge_state ? triggers.paste->bridge_state() : nullptr;
  BridgeState* bridge = held.get();
  const auto connection = bridge ? page_connection_for_field(*bridge, field.browser_pid, field.field) : std::nullopt;
  if (!connection) return PageTriggerAnswer::NoPage;
  const std::uint32_t id = bridge->trigger_counter.fetch_add(1);
  auto reply = std::make_shared<ReplyChannel<browser_protocol::TriggerAnswer>>();
  const auto now = triggers.paste->now();
  bridge->triggers.drop_expired(now);
  bridge->expect_answer(bridge->triggers, id, reply, now + triggers.parts.page_wait, *connection);
  const browser_protocol::to_extension::CheckTrigger request{id, field.field, {trigger.text, trigger.ignore_case}};
  if (!bridge->send_to_connection(*connection, request)) {
    bridge->triggers.take(id);
    return PageTriggerAnswer::NoPage;
  }
  auto answer = reply->wait_for(triggers.parts.page_wait);
  if (std::holds_alternative<ReplyChannel<browser_protocol::TriggerAnswer>::Closed>(answer))
    return PageTriggerAnswer::NoPage;
  const auto* given = std::get_if<browser_protocol::TriggerAnswer>(&answer);
  if (!given) return PageTriggerAnswer::PageCannotTell;
  switch (*given) {
    case browser_protocol::TriggerAnswer::kFound: return PageTriggerAnswer::PageStands;
    case browser_protocol::TriggerAnswer::kAbsent:
    case browser_protocol::TriggerAnswer::kRefused: return PageTriggerAnswer::PageDoesNot;
    case browser_protocol::TriggerAnswer::kUnknown: break;
  }
  return PageTriggerAnswer::PageCannotTell;
}

bool frame_site_left_alone(const platform::FrameAddress& frame, const std::vector<std::string>& excluded_sites) {
  if (excluded_sites.empty() || std::holds_alternative<platform::frame_address::NoFrame>(frame)) return false;
  const auto* address = std::get_if<platform::frame_address::Address>(&frame);
  if (!address) return true;
  const auto key = normalize_site_key(address->address);
  return !key || site_matches_any(excluded_sites, *key);
}

std::optional<core::ScreenRect> trigger_preview_anchor(const TypedTriggerParts& parts, std::uint64_t window,
                                                       const PreviewAnchor& anchor, std::uint8_t mode,
                                                       bool anchor_only) {
  if (anchor_only && !anchor.rect) return std::nullopt;
  const std::optional<core::ScreenRect> caret =
      anchor_only || !parts.caret_rect ? std::nullopt : parts.caret_rect(window);
  std::optional<core::ScreenRect> r = anchor.rect ? anchor.rect : caret;
  if (!r || !parts.monitor_of_rect) return std::nullopt;
  auto monitor = parts.monitor_of_rect(*r);
  if (!monitor) return std::nullopt;
  const auto scaled = [&](double dip) { return core::scale_dip64(dip, monitor->dpi); };
  int side = 0;
  if (anchor.rect) {
    if (anchor.rect->height <= scaled(96) && mode != 1) {
      side = mode == 2 ? 1 : 0;
    } else if (caret) {
      r = caret;
    } else {
      side = 2;
    }
    monitor = parts.monitor_of_rect(*r);
    if (!monitor) return std::nullopt;
  }
  const std::int64_t g = scaled(4), u = scaled(32), m = scaled(8), i = scaled(16), wd = scaled(400), ht = scaled(64);
  const core::ScreenRect& work = monitor->work_area;
  const std::int64_t work_bottom = std::int64_t{work.y} + work.height, work_right = std::int64_t{work.x} + work.width;
  std::int64_t left = r->x;
  std::int64_t top = 0;
  const std::int64_t below = std::int64_t{r->y} + r->height + g, above = std::int64_t{r->y} - g - u;
  if (side == 0) top = below - m + ht > work_bottom ? above : below;
  else if (side == 1) top = above - m < work.y ? below : above;
  else {
    top = std::int64_t{r->y} + g;
    left += g;
  }
  const std::int64_t x = std::clamp<std::int64_t>(left - i, work.x, std::max<std::int64_t>(work.x, work_right - wd));
  const std::int64_t y = std::clamp<std::int64_t>(top - m, work.y, std::max<std::int64_t>(work.y, work_bottom - ht));
  return core::ScreenRect{core::saturate_i32(x), core::saturate_i32(y), core::saturate_i32(wd), core::saturate_i32(ht)};
}

std::optional<core::ScreenRect> preview_anchor_or_pointer(const TypedTriggerParts& parts,
                                                          std::optional<core::ScreenRect> placement,
                                                          std::uint64_t window) {
  if (placement) return placement;
  const auto pointer = parts.cursor_position ? parts.cursor_position() : std::nullopt;
  if (!pointer) return std::nullopt;
  return trigger_preview_anchor(parts, window, {core::ScreenRect{pointer->first, pointer->second, 1, 20}}, 0, true);
}

std::optional<AnnouncePosition> make_room_in_field_offer(FieldAssistRecord& record, std::uint64_t window,
                                                         const std::string& trigger) {
  std::lock_guard lock(record.offer.lock);
  FieldOffer& offer = record.offer;
  if (offer.state == FieldOfferState::None || offer.field_window != window) return std::nullopt;
  offer.lead_text = trigger;
  offer.lead = true;
  offer.state = FieldOfferState::Showing;
  offer.index = 0;
  if (offer.candidates.empty()) return std::nullopt;
  return AnnouncePosition{1, capped(offer.candidates.size() + 1)};
}

}  // namespace qm::app
