#include "platform/ui_language/system_ui_language.h"

#include "os/locale.h"

namespace qm::platform {

std::uint16_t SystemUiLanguage::user_default_ui_language() const { return system_.user_default_ui_language(); }

}  // namespace qm::platform
