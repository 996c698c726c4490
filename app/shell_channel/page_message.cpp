#include "app/shell_channel/page_message.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"

namespace qm::app {

namespace {

// Page numbers are JavaScript numbers: integers beyond 2^53 do not survive the trip.
constexpr std::uint64_t kMaxCallId = (1ull << 53) - 1;

std::optional<std::uint64_t> read_id(const json::Node& message) {
  const json::Node* id = message.find("id");
  if (!id) return std::nullopt;
  auto value = json::read_u64(*id);
  if (!value || *value > kMaxCallId) return std::nullopt;
  return *value;
}

}  // namespace

std::expected<PageInvoke, PageMessageError> parse_page_message(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(PageMessageError{parsed.error().text(), std::nullopt});
  const json::Node& message = *parsed;
  if (message.kind != json::Kind::Object) return std::unexpected(PageMessageError{"not an object", std::nullopt});
  const json::Node* kind = message.find("kind");
  if (!kind || kind->kind != json::Kind::String || kind->text != "invoke")
    return std::unexpected(PageMessageError{"not an invoke", std::nullopt});
  const auto id = read_id(message);
  if (!id) return std::unexpected(PageMessageError{"no call id", std::nullopt});
  const json::Node* command = message.find("command");
  if (!command || command->kind != json::Kind::String || command->text.empty())
    return std::unexpected(PageMessageError{"no command name", id});
  const json::Node* args = message.find("args");
  if (args && args->kind != json::Kind::Object && !args->is_null())
    return std::unexpected(PageMessageError{"the arguments are no object", id});
  PageInvoke call{*id, command->text, std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::object())};
  if (args && !args->is_null()) *call.args = json::to_value(*args);
  return call;
}

std::string answer_message(std::uint64_t id, const Answer& answer) {
  if (answer.ok) return fmt::format(R"({{"kind":"answer","id":{},"ok":true,"value":{}}})", id, answer.text);
  return fmt::format(R"({{"kind":"answer","id":{},"ok":false,"error":{}}})", id,
                     json::write_compact(nlohmann::ordered_json(answer.text)));
}

std::string event_message(std::string_view event, std::string_view payload) {
  return fmt::format(R"({{"kind":"event","event":{},"payload":{}}})",
                     json::write_compact(nlohmann::ordered_json(std::string(event))), payload);
}

}  // namespace qm::app
