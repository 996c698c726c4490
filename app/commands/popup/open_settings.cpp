#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/show_main_window_from_popup.h"
#include "base/json/variant.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

template <typename E, std::size_t N>
auto named_reader(const std::string_view (&names)[N]) {
  return [&names](const json::Node& node) -> std::expected<E, json::Error> {
    QM_ASSIGN_OR_RETURN(auto index, json::read_unit_variant(node, names), std::move);
    return static_cast<E>(index);
  };
}

}  // namespace

CommandResult open_settings(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto section, call.optional("section", named_reader<SettingsSection>(kSettingsSectionNames)));
  QM_ASSIGN_OR_RETURN(const auto intent, call.optional("intent", named_reader<SettingsIntent>(kSettingsIntentNames)));
  MainWindowRequest request;
  if (section)
    request.navigation = MainWindowRequest::Navigation{*section, intent};  // the page emits "settings:navigate"
  else
    request.area = MainWindowRequest::Area::Settings;  // an intent alone is dropped
  return show_main_window_from_popup(call, std::move(request));
}

}  // namespace qm::app
