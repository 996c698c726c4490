#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_search/field_search.h"
#include "app/state/app_state.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

constexpr std::string_view kKeysTaken = "the search hotkey started no search: nothing in front, or the keys are taken";

void refuse(const FieldSearches& searches, std::string_view line, std::string toast) {
  field_search_log().info("{}", line);
  if (searches.parts.show_toast) searches.parts.show_toast(std::move(toast));
}

}  // namespace

void on_field_search_hotkey(FieldSearches& searches, FieldAssistRecord& record, AppState& state) {
  if (!triggers_allowed(state) || popup_visible(record)) return;
  const auto window = record.parts.foreground_window ? record.parts.foreground_window() : std::nullopt;
  if (!window || *window == 0) {
    field_search_log().info("{}", kKeysTaken);
    return;
  }
  // A window that is gone, or whose rights cannot be read, counts as elevated.
  const auto facts = record.parts.window_facts ? record.parts.window_facts(*window) : std::nullopt;
  if (!facts || facts->elevated)
    return refuse(searches, "the search hotkey started no search: the window in front runs elevated",
                  "toast.searchElevated");
  if (record.parts.keyboard_language && input_method_language(record.parts.keyboard_language(*window)))
    return refuse(searches, "the search hotkey started no search: the window in front uses an input method",
                  "toast.searchInputMethod");
  if (!searches.parts.keys || !searches.parts.keys->begin_field_query(*window)) field_search_log().info("{}", kKeysTaken);
}

}  // namespace qm::app
