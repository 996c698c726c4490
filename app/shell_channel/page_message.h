#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/answer.h"
#include "base/json/node.h"

namespace qm::app {

// A page's call as it travels: {"kind":"invoke","id":7,"command":"query_clips","args":{...}}.
struct PageInvoke {
  std::uint64_t id = 0;
  std::string command;
  json::Node args;  // an object as it was read, without positions; {} when the page sent none
};

// Why a page's message could not be taken, and the call's id when it was readable (so the page
// can still be answered, with `reason` as the call's failure).
struct PageMessageError {
  std::string reason;
  std::optional<std::uint64_t> id;
};

// Reads a page's message. A name repeated in any of its objects refuses the whole message, so
// every reader after it meets each name once. A message that does not read is still answered
// when its id can be found: a bad string, nesting too deep or bytes after it elsewhere in the
// text do not hide the id.
std::expected<PageInvoke, PageMessageError> parse_page_message(std::string_view text);

// The program's messages to a page: the answer to call `id`, and an event. `payload` is compact
// JSON text.
std::string answer_message(std::uint64_t id, const Answer& answer);
std::string event_message(std::string_view event, std::string_view payload);

}  // namespace qm::app
