#include "app/field_assist/install_field_assist.h"

#include "app/field_assist/field_assist_gates.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"

namespace qm::app {

namespace {

FieldAssistEvent reply_event(FieldAssistReply reply) {
  return std::visit(
      [](auto& r) -> FieldAssistEvent {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, TriggerPreviewReply>)
          return assist_event::TriggerPreviewShown{r.shown, r.number, r.id};
        else if constexpr (std::is_same_v<R, OfferPreviewReply>)
          return assist_event::OfferPreviewShown{r.shown, r.number, r.generation};
        else
          return assist_event::PreviewGone{r.number};
      },
      reply);
}

}  // namespace

void install_field_assist(Shell& app, StateStore& records, FieldAssistParts parts) {
  auto record = std::make_shared<FieldAssistRecord>();
  record->parts = std::move(parts);
  const std::weak_ptr<FieldAssistRecord> weak = record;
  record->seams.channel = [weak](FieldAssistReply reply) {
    auto held = weak.lock();
    return held && post_field_assist(*held, reply_event(std::move(reply)));
  };
  record->seams.field_assignments_allowed = [&app] {
    auto state = app.state().find<AppState>();
    return state && assignments_allowed(*state);
  };
  record->seams.typed_triggers_allowed = [&app] {
    auto state = app.state().find<AppState>();
    return state && triggers_allowed(*state);
  };
  record->seams.current_trigger_offer = [weak] {
    auto held = weak.lock();
    return held ? held->current_trigger_offer.load() : 0;
  };
  app.on_event("clips:changed", [weak] {
    if (auto held = weak.lock()) (void)post_field_assist(*held, assist_event::ReloadAssignments{});
  });
  records.manage<FieldAssistRecord>(record);
}

}  // namespace qm::app
