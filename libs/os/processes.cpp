#include "os/processes.h"

namespace qm::os {

std::expected<std::string, std::uint32_t> own_user_sid(Processes& processes) {
  auto process = processes.open_process(kProcessQueryLimitedInformation, false, processes.get_current_process_id());
  if (!process) return std::unexpected(process.error());
  auto token = processes.open_process_token(*process, kTokenQuery);
  (void)processes.close_handle(*process);
  if (!token) return std::unexpected(token.error());
  auto sid = processes.token_user_sid(*token);
  (void)processes.close_handle(*token);
  return sid;
}

}  // namespace qm::os
