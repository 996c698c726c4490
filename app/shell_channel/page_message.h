#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json_fwd.h"

#include "app/shell/answer.h"

namespace qm::app {

// A page's call as it travels: {"kind":"invoke","id":7,"command":"query_clips","args":{...}}.
struct PageInvoke {
  std::uint64_t id = 0;
  std::string command;
  std::unique_ptr<json::Json> args;  // an object; {} when the page sent none
};

// Why a page's message could not be taken, and the call's id when it was readable (so the page
// can still be answered).
struct PageMessageError {
  std::string reason;
  std::optional<std::uint64_t> id;
};

std::expected<PageInvoke, PageMessageError> parse_page_message(std::string_view text);

// The program's messages to a page: the answer to call `id`, and an event. `payload` is compact
// JSON text.
std::string answer_message(std::uint64_t id, const Answer& answer);
std::string event_message(std::string_view event, std::string_view payload);

}  // namespace qm::app
