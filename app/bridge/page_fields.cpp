#include "app/bridge/page_fields.h"

namespace qm::app {

bool connection_usable(const ConnectionEntry& entry) {
  return !entry.extension_version.empty() && entry.tab && entry.tab->permitted && !entry.tab->incognito;
}

bool bridge_has_live_page(const BridgeState& bridge, std::uint32_t browser_pid) {
  for (const auto& [id, entry] : bridge.connection_snapshot())
    if (entry.browser_pid == browser_pid && connection_usable(entry)) return true;
  return false;
}

std::optional<ReportedField> page_field_of_process(const BridgeState& bridge, std::uint32_t browser_pid) {
  for (const auto& [id, entry] : bridge.connection_snapshot())
    if (entry.browser_pid == browser_pid && connection_usable(entry) && entry.field)
      return ReportedField{*entry.field, entry.tab->domain};
  return std::nullopt;
}

std::optional<browser_protocol::PickFields> pick_fields_of(const BridgeState& bridge, std::uint32_t browser_pid,
                                                           std::uint32_t minimum_request) {
  for (const auto& [id, entry] : bridge.connection_snapshot())
    if (entry.browser_pid == browser_pid && connection_usable(entry) && entry.pick && entry.pick->pick >= minimum_request)
      return entry.pick;
  return std::nullopt;
}

std::optional<std::uint32_t> ask_pages_for_fields(BridgeState& bridge, std::uint32_t browser_pid) {
  // The registry is read first and let go; the queues are then taken one by one.
  std::vector<std::uint64_t> usable;
  for (const auto& [id, entry] : bridge.connection_snapshot())
    if (entry.browser_pid == browser_pid && connection_usable(entry)) usable.push_back(id);
  if (usable.empty()) return std::nullopt;
  const std::uint32_t request = bridge.pick_counter.fetch_add(1);
  for (std::uint64_t id : usable) (void)bridge.send_to_connection(id, browser_protocol::to_extension::PickStart{request});
  return request;
}

}  // namespace qm::app
