#include <chrono>

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// Whole milliseconds from `from` to `to`, truncated; 0 when `to` comes first.
long long whole_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  if (to < from) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

CommandTask popup_shown(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const double frame_after_ms, call.required<double>("frameAfterMs"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  const std::optional<OpenTiming> timing = popup->open_timing.take();
  if (timing && popup_log().should_log(log::Level::kInfo)) {
    const auto now = std::chrono::steady_clock::now();
    popup_log().info(
        "popup visible {} ms after the {} (window shown after {} ms, first frame {:.0f} ms after the page got the "
        "event; {})",
        whole_ms(timing->start.pressed_at, now), timing->start.via_hook ? "keyboard hook" : "registered hotkey",
        whole_ms(timing->start.pressed_at, timing->shown_at), frame_after_ms,
        timing->took_foreground ? "popup focused" : "foreground kept");
  }
  co_return nullptr;
}

}  // namespace qm::app
