#include "os/processes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/expected_macros.h"
#include "base/utf16.h"

namespace qm::os {

InformationAnswer command_line_answer(std::string_view command_line, std::span<std::uint8_t> buffer) {
  const Bytes characters = utf16le_bytes(utf16_from_utf8(command_line));
  // The head counts its length in 16 bits: a longer line is cut to the whole units that fit.
  const std::size_t length = std::min<std::size_t>(characters.size(), std::numeric_limits<std::uint16_t>::max() - 1);
  const std::size_t needed = kUnicodeStringHeadSize + length;
  if (buffer.size() < needed)
    return {kStatusInfoLengthMismatch, static_cast<std::uint32_t>(needed)};
  std::memset(buffer.data(), 0, kUnicodeStringHeadSize);
  const auto units = static_cast<std::uint16_t>(length);
  std::memcpy(buffer.data(), &units, sizeof units);
  std::memcpy(buffer.data() + 2, &units, sizeof units);
  const std::uint8_t* text = buffer.data() + kUnicodeStringHeadSize;
  std::memcpy(buffer.data() + 8, &text, sizeof text);
  if (length > 0) std::memcpy(buffer.data() + kUnicodeStringHeadSize, characters.data(), length);
  return {kStatusSuccess, static_cast<std::uint32_t>(needed)};
}

std::expected<std::string, std::uint32_t> own_user_sid(Processes& processes) {
  QM_ASSIGN_OR_RETURN(const Handle process,
                      processes.open_process(kProcessQueryLimitedInformation, false, processes.get_current_process_id()));
  auto token = processes.open_process_token(process, kTokenQuery);
  (void)processes.close_handle(process);
  if (!token) return std::unexpected(token.error());
  auto sid = processes.token_user_sid(*token);
  (void)processes.close_handle(*token);
  return sid;
}

}  // namespace qm::os
