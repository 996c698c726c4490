#include "app/settings/install_settings.h"

#include "app/shell/state_store.h"

namespace qm::app {

std::shared_ptr<SettingsApplyRecord> install_settings(StateStore& records) {
  records.manage<SettingsApplyRecord>(std::make_shared<SettingsApplyRecord>());
  return records.find<SettingsApplyRecord>();
}

}  // namespace qm::app
