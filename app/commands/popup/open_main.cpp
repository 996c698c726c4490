#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/show_main_window_from_popup.h"

namespace qm::app {

CommandResult open_main(Call& call) {
  return show_main_window_from_popup(call, MainWindowRequest{.library_place = std::nullopt, .navigation = std::nullopt, .area = MainWindowRequest::Area::Library});
}

}  // namespace qm::app
