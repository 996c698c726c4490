#include "core/settings/app_settings.h"

#include "core/keys/hotkey.h"

namespace qm {

AppSettings default_settings() {
  AppSettings settings;
  settings.hotkey = format_hotkey(Hotkey{"V", kModWin});
  return settings;
}

}  // namespace qm
