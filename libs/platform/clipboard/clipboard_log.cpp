#include "platform/clipboard/clipboard_log.h"

#include "base/log.h"

namespace qm::platform {

log::Logger& clipboard_logger() { return log::get(kClipboardLogTarget); }

}  // namespace qm::platform
