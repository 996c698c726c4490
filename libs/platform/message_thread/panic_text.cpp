#include "platform/message_thread/panic_text.h"

namespace qm::platform {

std::string panic_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return *e.what() ? e.what() : "(no message)";
  } catch (...) {
    return "(no message)";
  }
}

}  // namespace qm::platform
