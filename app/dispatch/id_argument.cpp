#include "app/dispatch/id_argument.h"

#include <fmt/format.h>

#include "base/expected_macros.h"

namespace qm::app {

std::expected<Id, std::string> parse_id_argument(std::string_view kind, std::string_view text) {
  if (auto id = Id::parse(text)) return *id;
  return std::unexpected(fmt::format("invalid {} id {}", kind, text));
}

std::expected<Id, std::string> required_id_argument(const Call& call, std::string_view key, std::string_view kind) {
  QM_ASSIGN_OR_RETURN(auto text, call.required<std::string>(key));
  return parse_id_argument(kind, text);
}

std::expected<std::vector<Id>, std::string> parse_id_arguments(std::string_view kind,
                                                               std::span<const std::string> texts) {
  std::vector<Id> ids;
  ids.reserve(texts.size());
  for (const auto& text : texts) {
    QM_ASSIGN_OR_RETURN(auto id, parse_id_argument(kind, text));
    ids.push_back(id);
  }
  return ids;
}

}  // namespace qm::app
