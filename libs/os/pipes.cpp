#include "os/pipes.h"

#include <fmt/format.h>

namespace qm::os {

std::string browser_pipe_name(std::string_view user_sid, std::uint32_t session_id) {
  return fmt::format("\\\\.\\pipe\\Quillmere.Browser.{}.{}", user_sid, session_id);
}

}  // namespace qm::os
