#include "runtime/exception_text.h"

namespace qm::runtime {

std::string exception_text(std::exception_ptr failure) {
  if (!failure) return "(no message)";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    if (e.what() && e.what()[0]) return e.what();
  } catch (...) {
  }
  return "(no message)";
}

}  // namespace qm::runtime
