#include "app/field_assist/field_search/field_search.h"

#include <variant>

#include "app/shell/state_store.h"
#include "app/state/app_state.h"

namespace qm::app {

void install_field_search(StateStore& records, const std::shared_ptr<FieldAssistRecord>& shared,
                          std::shared_ptr<FieldSearches> searches, std::function<std::shared_ptr<AppState>()> state) {
  FieldAssistRecord* self = shared.get();  // the record owns these handlers and outlives them
  searches->record = shared;
  shared->handlers.field_search = [searches, state, self](FieldAssistEvent& event) {
    const auto* news = std::get_if<assist_event::FieldSearch>(&event);
    auto held = state ? state() : nullptr;
    if (news && held) handle_field_search_event(*searches, *self, *held, *news);
  };
  shared->seams.end_field_search_session = [searches, self] { end_field_search(*searches, *self); };
  records.manage<FieldSearches>(std::move(searches));
}

}  // namespace qm::app
