#include "platform/foreground/process_integrity.h"

#include "os/accounts.h"
#include "os/processes.h"

namespace qm::platform {

std::optional<std::uint32_t> integrity_level_of_token(os::Processes& processes, std::uint64_t process) {
  auto token = processes.open_process_token(process, os::kTokenQuery);
  if (!token) return std::nullopt;
  std::optional<std::uint32_t> level;
  if (auto read = processes.token_integrity_level(*token)) level = *read;
  (void)processes.close_handle(*token);
  return level;
}

std::optional<std::uint32_t> process_integrity_level(os::Processes& processes, std::uint32_t process_id) {
  auto process = processes.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!process) return std::nullopt;
  std::optional<std::uint32_t> level = integrity_level_of_token(processes, *process);
  (void)processes.close_handle(*process);
  return level;
}

}  // namespace qm::platform
