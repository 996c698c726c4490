// The notice page's three commands: it listens, the pointer rests on it, its notice is dismissed.
#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"

namespace qm::app {

CommandResult notice_ready(Call& call) {
  QM_ASSIGN_OR_RETURN(auto notice, call.state<NoticeRecord>());
  notice_page_ready(notice);
  return nullptr;
}

CommandResult notice_hover(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool hovered, call.required<bool>("hovered"));
  QM_ASSIGN_OR_RETURN(auto notice, call.state<NoticeRecord>());
  notice->hovered.store(hovered);
  return nullptr;
}

CommandResult notice_dismiss(Call& call) {
  QM_ASSIGN_OR_RETURN(auto notice, call.state<NoticeRecord>());
  (void)post_notice_job(notice, [](NoticeRecord& state) {
    const std::uint64_t next = state.sequence.fetch_add(1) + 1;
    state.hovered.store(false);
    apply_notice_state(state, next);
  });
  return nullptr;
}

}  // namespace qm::app
