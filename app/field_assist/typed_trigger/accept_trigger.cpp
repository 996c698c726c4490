#include <variant>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_paste/page_paste.h"
#include "app/field_assist/typed_trigger/typed_trigger.h"
#include "app/paste/clip_resolution.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_window.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

namespace tc = platform::trigger_check;
namespace ev = platform::capture_event;
using platform::TriggerRefusal;

constexpr std::string_view kReplaceFailed = "an accepted trigger could not be replaced";

// The caret is no longer after the trigger, or the field is not one to write into.
bool caret_moved_on(TriggerRefusal reason) {
  return reason == TriggerRefusal::NotInFront || reason == TriggerRefusal::Password ||
         reason == TriggerRefusal::OtherWindow || reason == TriggerRefusal::Selection;
}
// The text before the caret is no longer the trigger.
bool text_changed(TriggerRefusal reason) {
  return reason == TriggerRefusal::Different || reason == TriggerRefusal::TooShort;
}

void send_on(const TypedTriggers& triggers, const AppState& state, std::optional<std::uint64_t> window) {
  if (triggers.paste) send_accept_key_on(*triggers.paste, state, window);
}

// The trigger leaves the open field offer's top.
void drop_trigger_from_field_offer(FieldAssistRecord& record) {
  std::lock_guard lock(record.offer.lock);
  FieldOffer& offer = record.offer;
  if (offer.state == FieldOfferState::None) return;
  offer.lead_text.reset();
  if (!offer.lead) return;
  offer.lead = false;
  const bool stepping_at_lead = offer.state == FieldOfferState::Showing && offer.index == 0;
  offer.state = stepping_at_lead ? FieldOfferState::Showing : FieldOfferState::Offered;
  if (offer.index > 0) --offer.index;
}

std::optional<std::uint64_t> field_offer_token(FieldAssistRecord& record, std::uint64_t window) {
  {
    std::lock_guard lock(record.offer.lock);
    if (record.offer.state == FieldOfferState::None || record.offer.field_window != window) return std::nullopt;
  }
  const std::uint64_t token = record.offer_capture_token.load();
  return token == 0 ? std::nullopt : std::optional(token);
}

void accepted(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state, const ev::TriggerOfferEnded& ended) {
  const std::uint64_t offer_id = ended.confirmation;
  if (offer_id == 0) return;
  if (ended.reason == 0) return replace_accepted_trigger(triggers, record, state, offer_id);
  const std::uint64_t in_force = record.current_trigger_offer.load();
  withdraw_trigger_offer(triggers, record, offer_id);
  if (in_force != offer_id) return;
  std::lock_guard lock(record.offer.lock);
  FieldOffer& offer = record.offer;
  if (offer.state != FieldOfferState::Showing || !offer.lead || offer.index != 0) return;
  if (ended.second != 0) offer.state = FieldOfferState::Offered;
  else drop_offer_lead(offer);
}

bool preview_shown(TypedTriggers& triggers, FieldAssistRecord& record, const assist_event::TriggerPreviewShown& shown) {
  bool ours = false;
  {
    std::lock_guard lock(triggers.lock);
    TriggerOffer& offer = triggers.offer;
    ours = offer.state != TriggerOfferState::None && offer.id == shown.offer;
    if (ours && shown.shown) {
      offer.state = TriggerOfferState::PreviewShown;
      offer.notice_id = shown.notice;
    }
  }
  if (ours && !shown.shown) withdraw_trigger_offer(triggers, record, shown.offer);
  if (!ours && shown.shown) {
    // The offer went meanwhile: the preview it asked for goes too.
    if (auto notice = triggers.parts.notice.lock()) post_notice_clear(notice, shown.notice);
  }
  return true;
}

bool preview_drawn(TypedTriggers& triggers, const assist_event::PreviewDrawn& drawn) {
  std::uint64_t offer_id = 0;
  {
    std::lock_guard lock(triggers.lock);
    TriggerOffer& offer = triggers.offer;
    if (offer.state != TriggerOfferState::PreviewShown || offer.notice_id != drawn.notice) return false;
    offer.drawn = true;
    offer_id = offer.id;
  }
  if (triggers.parts.keys) triggers.parts.keys->mark_trigger_preview_shown(offer_id, drawn.answer);
  return true;
}

bool preview_gone(TypedTriggers& triggers, FieldAssistRecord& record, const assist_event::PreviewGone& gone) {
  std::uint64_t offer_id = 0;
  {
    std::lock_guard lock(triggers.lock);
    if (triggers.offer.state != TriggerOfferState::PreviewShown || triggers.offer.notice_id != gone.notice) return false;
    offer_id = triggers.offer.id;
  }
  withdraw_trigger_offer(triggers, record, offer_id);
  std::lock_guard lock(record.offer.lock);
  if (record.offer.state == FieldOfferState::Showing && record.offer.lead && record.offer.index == 0)
    record.offer.state = FieldOfferState::Offered;
  return true;
}

}  // namespace

void replace_accepted_trigger(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state,
                              std::uint64_t offer_id) {
  std::optional<TriggerOffer> found;
  {
    std::lock_guard lock(triggers.lock);
    if (triggers.offer.state != TriggerOfferState::None && triggers.offer.id == offer_id) found = triggers.offer;
  }
  withdraw_trigger_offer(triggers, record, offer_id);
  if (!found) return send_on(triggers, state, std::nullopt);
  drop_trigger_from_field_offer(record);
  if (!found->is_clip) return;  // key capture opens the search itself
  const std::uint64_t window = found->window;
  if (!triggers_allowed(state) || popup_visible(record)) return send_on(triggers, state, window);
  const auto record_of_paste = triggers.paste && triggers.paste->paste_record ? triggers.paste->paste_record() : nullptr;
  if (!record_of_paste) return send_on(triggers, state, window);
  auto resolved = resolve_clip_text(*record_of_paste, found->clip, true);
  if (!resolved || !*resolved) return send_on(triggers, state, window);
  ResolvedClip clip = std::move(**resolved);
  const std::uint16_t erase = erase_count_of(found->trigger);
  const std::optional<std::uint64_t> token = field_offer_token(record, window);
  DesktopPasteJob desktop{std::move(clip.content), clip.source, window, erase, std::string(kReplaceFailed), token};

  if (const auto field = page_field_of_window(triggers, window)) {
    if (auto text = page_paste_text(desktop.content, field->control)) {
      start_page_paste(triggers.paste, PagePasteJob{field->browser_pid, field->field, std::move(*text),
                                                    PageReplace{found->trigger, found->ignore_case}, std::move(desktop)});
      return;
    }
  }
  const platform::TriggerCheck check = triggers.parts.trigger_check
                                           ? triggers.parts.trigger_check(window, {found->trigger, found->ignore_case}, {})
                                           : platform::TriggerCheck{tc::NotOffered{}};
  if (const auto* refused = std::get_if<tc::NotOffered>(&check)) {
    // Text that stood before the caret at the offer and changed since is the user's: Backspace
    // would erase it.
    if (caret_moved_on(refused->reason) || (found->stood && text_changed(refused->reason))) {
      field_assist_log().info("an accepted trigger is not replaced: {} at the caret",
                              platform::trigger_refusal_name(refused->reason));
      return send_on(triggers, state, window);
    }
  }
  start_desktop_paste(triggers.paste, std::move(desktop));
}

bool handle_typed_trigger_event(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state,
                                FieldAssistEvent& event) {
  if (auto* typed = std::get_if<assist_event::TypedTrigger>(&event)) {
    if (auto* seen = std::get_if<ev::TriggerTyped>(&typed->kind)) {
      (void)offer_typed_trigger(triggers, record, state, seen->text, seen->window, seen->id, seen->exact);
      return true;
    }
    if (auto* ended = std::get_if<ev::TriggerOfferEnded>(&typed->kind)) {
      accepted(triggers, record, state, *ended);
      return true;
    }
    return false;
  }
  if (auto* shown = std::get_if<assist_event::TriggerPreviewShown>(&event)) return preview_shown(triggers, record, *shown);
  if (auto* drawn = std::get_if<assist_event::PreviewDrawn>(&event)) return preview_drawn(triggers, *drawn);
  if (auto* gone = std::get_if<assist_event::PreviewGone>(&event)) return preview_gone(triggers, record, *gone);
  return false;
}

void install_typed_triggers(const std::shared_ptr<FieldAssistRecord>& shared, std::shared_ptr<TypedTriggers> triggers,
                            std::function<std::shared_ptr<AppState>()> state) {
  FieldAssistRecord& record = *shared;
  FieldAssistRecord* self = shared.get();  // the record owns these handlers and outlives them
  triggers->record = shared;
  record.handlers.typed_trigger = [triggers, state, self](FieldAssistEvent& event) {
    auto held = state ? state() : nullptr;
    return held && handle_typed_trigger_event(*triggers, *self, *held, event);
  };
  record.handlers.offer_typed_trigger = [triggers, state, self](const std::string& trigger, std::uint64_t window,
                                                                std::uint64_t token, bool keys_suffice) {
    if (auto held = state ? state() : nullptr)
      (void)offer_typed_trigger(*triggers, *self, *held, trigger, window, token, keys_suffice);
  };
  record.handlers.trigger_offer_pending = [triggers] {
    std::lock_guard lock(triggers->lock);
    return triggers->offer.state != TriggerOfferState::None;
  };
  record.seams.withdraw_trigger_offer = [triggers, self] { withdraw_trigger_offer(*triggers, *self, 0); };
}

}  // namespace qm::app
