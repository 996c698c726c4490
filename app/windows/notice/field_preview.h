#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/field_assist/announce.h"
#include "app/field_assist/field_assist_record.h"
#include "app/windows/notice/notice_record.h"

namespace qm::app {

class Shell;

// The hit list of a search typed into a field.
struct FieldSearchList {
  std::vector<ClipLabel> hits;
  std::uint32_t selected = 0;
  bool empty_query = false;
  bool above = false;  // the list stands above the field
};

// What "notice:preview" (and "notice:announce") carries.
struct FieldPreview {
  std::uint64_t showing = 0;
  std::vector<std::string> accept_key;
  std::vector<std::string> toggle_key;
  ClipLabel text;
  Announcement announce = Announcement::Shown;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> position;  // 1-based index, count
  std::optional<FieldSearchList> search;
};
json::Json field_preview_json(const FieldPreview& preview);
void emit_notice_preview(NoticeRecord& state, const FieldPreview& preview);

// A preview to show beside the caret or field, with what tells whether its offer is still
// current. The trigger and offer variants answer on field assist's channel.
struct PreviewRequest {
  FieldPreview preview;
  core::ScreenRect rect;
  std::shared_ptr<NoticeRecord> notice;
  std::shared_ptr<FieldAssistRecord> assist;
};
struct TriggerPreviewRequest {
  PreviewRequest request;
  std::uint64_t id = 0;     // the reply's request
  std::uint64_t offer = 0;  // the typed-trigger offer it belongs to
};
struct OfferPreviewRequest {
  PreviewRequest request;
  std::string field_key;
  std::uint64_t generation = 0;
};
struct SearchPreviewRequest {
  PreviewRequest request;
  std::uint64_t generation = 0;
};

// Posts the trigger preview; when posting fails the request goes, unanswered.
void post_notice_preview(const std::shared_ptr<NoticeRecord>& state, TriggerPreviewRequest request);
// The three preview jobs (event loop).
void show_notice_preview(TriggerPreviewRequest request);
void show_offer_preview(OfferPreviewRequest request);
void show_notice_preview_task(SearchPreviewRequest request);

// Shows the first (or, with `advance`, the next) clip offered for the field; past the last the
// preview hides and the offer stays. Field-assist thread.
void notice_field_offer(FieldAssistRecord& assist, Shell& app, bool advance);

// A search ends: its pending key capture stops, its waiter is answered and its preview cleared.
void end_pick_session(FieldAssistRecord& assist, Shell& app);
void notice_take_pending(FieldAssistRecord& assist, Shell& app);

}  // namespace qm::app
