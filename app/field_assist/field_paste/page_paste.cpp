#include "app/field_assist/field_paste/page_paste.h"

#include "app/bridge/page_fields.h"
#include "app/field_assist/field_assist_log.h"
#include "app/paste/paste_bookkeeping.h"
#include "app/paste/paste_record.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

// The job's own end: the keys go back to the capture that delivered them.
void hand_keys_back(const FieldPaste& paste, const std::optional<std::uint64_t>& token) {
  if (token && paste.paste_done) paste.paste_done(*token);
}

}  // namespace

std::optional<std::uint64_t> page_connection_for_field(const BridgeState& bridge, std::uint32_t browser_pid,
                                                       std::uint32_t page_field) {
  for (const auto& [id, entry] : bridge.connection_snapshot())
    if (entry.browser_pid == browser_pid && connection_usable(entry) && entry.field && entry.field->ref == page_field)
      return id;
  return std::nullopt;
}

void start_page_paste(std::shared_ptr<const FieldPaste> paste, PagePasteJob job) {
  if (!paste) return;
  if (!paste->runtime) return paste_into_page_field(*paste, std::move(job));
  auto shared_job = std::make_shared<PagePasteJob>(std::move(job));
  (void)paste->runtime->post_blocking([paste, shared_job] { paste_into_page_field(*paste, std::move(*shared_job)); });
}

void paste_into_page_field(const FieldPaste& paste, PagePasteJob job) {
  const std::optional<std::uint64_t> token = std::exchange(job.fallback.capture_token, std::nullopt);
  const auto desktop = [&] {
    desktop_paste_job(paste, std::move(job.fallback));
    hand_keys_back(paste, token);
  };
  const std::shared_ptr<BridgeState> held_bridge = paste.bridge_state ? paste.bridge_state() : nullptr;
  BridgeState* bridge = held_bridge.get();
  const std::shared_ptr<PasteRecord> record = paste.paste_record ? paste.paste_record() : nullptr;
  const auto connection = bridge ? page_connection_for_field(*bridge, job.browser_pid, job.page_field) : std::nullopt;
  if (!connection) return desktop();

  const std::uint32_t id = bridge->insert_counter.fetch_add(1);
  auto reply = std::make_shared<ReplyChannel<InsertAnswer>>();
  const auto now = paste.now();
  bridge->inserts.drop_expired(now);
  bridge->expect_answer(bridge->inserts, id, reply, now + kInsertExpiresIn, *connection);
  InsertRequest request{.id = id,
                        .field = job.page_field,
                        .text = std::move(job.text),
                        .expires_in = static_cast<std::uint32_t>(kInsertExpiresIn.count()),
                        .replace = std::nullopt};
  if (job.replace) request.replace = browser_protocol::TextTrigger{job.replace->text, job.replace->ignore_case};
  if (!bridge->send_to_connection(*connection, request)) {
    bridge->inserts.take(id);
    return desktop();
  }

  const auto answer = reply->wait_for(kInsertWait);
  const InsertAnswer* given = std::get_if<InsertAnswer>(&answer);
  if (given && *given == InsertAnswer::kNotInserted) return desktop();
  if (given && *given == InsertAnswer::kInserted) {
    if (record) note_clip_pasted(*record, job.fallback.clip_ref.clip);
    if (paste.announce_inserted) paste.announce_inserted();
  } else {
    field_assist_log().info(given ? "the page refused the clip for a field nothing is written into"
                                  : "the page did not say in time whether the clip went in");
    if (record && record->state) send_accept_key_on(paste, *record->state, job.fallback.target_window);
  }
  hand_keys_back(paste, token);
}

std::optional<std::string> page_paste_text(const PasteContent& content, ControlKind control) {
  constexpr std::size_t kPageTextLimit = 65536;
  const std::string* text = nullptr;
  if (const auto* plain = std::get_if<paste_content::Text>(&content)) text = &plain->text;
  else if (const auto* rich = std::get_if<paste_content::Rich>(&content); rich && control != ControlKind::Document)
    text = &rich->text;
  if (!text || text->empty() || text->size() > kPageTextLimit) return std::nullopt;
  return *text;
}

}  // namespace qm::app
