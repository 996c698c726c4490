#include "platform/error_box/error_box.h"

#include "os/message_box.h"

namespace qm::platform {

bool ask_error_box(os::MessageBox& system, std::string_view caption, std::string_view message) {
  return system.message_box(0, message, caption, kErrorBoxType) == os::kIdYes;
}

}  // namespace qm::platform
