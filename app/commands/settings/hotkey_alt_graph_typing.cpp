#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/keys/hotkey.h"
#include "platform/key_capture/alt_graph_typing.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json finding_json(const platform::LayoutTyping& finding) {
  switch (finding.kind) {
    case platform::LayoutTyping::Kind::kText: return json::Json{{"kind", "text"}, {"text", finding.text}};
    case platform::LayoutTyping::Kind::kDead: return json::Json{{"kind", "dead"}};
    case platform::LayoutTyping::Kind::kNothing: break;
  }
  return json::Json{{"kind", "nothing"}};
}

// Only the key and Shift count: with AltGr, Ctrl and right Alt are down whatever the chord says.
CommandResult typing_of(const AppState& app, const std::string& text) {
  const std::optional<Hotkey> chord = parse_hotkey(text);
  if (!chord || !app.platform || !app.platform->alt_graph_typing) return json::Json(nullptr);
  const auto findings = app.platform->alt_graph_typing->typing(chord->key, (chord->modifiers & kModShift) != 0);
  if (!findings) return json::Json(nullptr);
  json::Json answer = json::Json::array();
  for (const platform::LayoutTyping& finding : *findings) answer.push_back(finding_json(finding));
  return answer;
}

}  // namespace

CommandTask hotkey_alt_graph_typing(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  auto run = [&] { return typing_of(*app, text); };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
