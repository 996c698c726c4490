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

// The page's texts are read with no positions in the values (argument errors quote values, not
// places in the message) and with repeated names refused.
constexpr const json::ParseOptions& kPageText = json::kStrictValue;

std::optional<std::uint64_t> read_id(const json::Node* id) {
  if (!id) return std::nullopt;
  auto value = json::read_u64(*id);
  if (!value || *value > kMaxCallId) return std::nullopt;
  return *value;
}

bool is_invoke(const json::Node* kind) { return kind && kind->kind == json::Kind::String && kind->text == "invoke"; }

// The id of an invoke whose text does not read as a whole, when the text still shows it.
std::optional<std::uint64_t> salvaged_id(std::string_view text) {
  const auto kind = json::find_top_member(text, "kind", kPageText);
  if (!kind || !is_invoke(&*kind)) return std::nullopt;
  const auto id = json::find_top_member(text, "id", kPageText);
  return id ? read_id(&*id) : std::nullopt;
}

}  // namespace

std::expected<PageInvoke, PageMessageError> parse_page_message(std::string_view text) {
  auto parsed = json::parse(text, kPageText);
  if (!parsed) return std::unexpected(PageMessageError{parsed.error().text(), salvaged_id(text)});
  json::Node& message = *parsed;
  if (message.kind != json::Kind::Object) return std::unexpected(PageMessageError{"not an object", std::nullopt});
  if (!is_invoke(message.find("kind"))) return std::unexpected(PageMessageError{"not an invoke", std::nullopt});
  const auto id = read_id(message.find("id"));
  if (!id) return std::unexpected(PageMessageError{"no call id", std::nullopt});
  const json::Node* command = message.find("command");
  if (!command || command->kind != json::Kind::String || command->text.empty())
    return std::unexpected(PageMessageError{"no command name", id});
  PageInvoke call{*id, command->text, {}};
  call.args.kind = json::Kind::Object;
  for (auto& member : message.members) {
    if (member.name != "args" || member.value.is_null()) continue;
    if (member.value.kind != json::Kind::Object)
      return std::unexpected(PageMessageError{"the arguments are no object", id});
    call.args = std::move(member.value);
  }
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
