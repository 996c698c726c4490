#include "app/field_assist/field_assist_record.h"

namespace qm::app {

void drop_offer_lead(FieldOffer& s) {
  s.lead_text.reset();
  if (!s.lead) return;
  s.lead = false;
  if (s.index == 0) s.state = FieldOfferState::Offered;
  else --s.index;
}

bool post_field_assist(FieldAssistRecord& record, FieldAssistEvent event) { return record.events->send(std::move(event)); }

std::shared_ptr<const std::vector<WatchedField>> watched_fields(FieldAssistRecord& record) {
  std::shared_lock lock(record.watched_mutex);
  return record.watched_fields;
}

}  // namespace qm::app
