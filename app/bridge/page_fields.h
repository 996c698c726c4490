#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/bridge/bridge_state.h"

namespace qm::app {

// A connection whose extension has introduced itself and whose tab it may read and write
// (permitted, not incognito): the only kind asked about or told of a page's fields.
bool connection_usable(const ConnectionEntry& entry);

// Whether a usable connection of that browser process is there.
bool bridge_has_live_page(const BridgeState& bridge, std::uint32_t browser_pid);

// The focused field the first usable connection of that process reports, with its tab's website.
struct ReportedField {
  browser_protocol::PageField field;
  std::optional<std::string> domain;
};
std::optional<ReportedField> page_field_of_process(const BridgeState& bridge, std::uint32_t browser_pid);

// The latest field answer of the first usable connection of that process whose request is
// numbered at least `minimum_request`.
std::optional<browser_protocol::PickFields> pick_fields_of(const BridgeState& bridge, std::uint32_t browser_pid,
                                                           std::uint32_t minimum_request);

// "pickStart" with a fresh number from the pick counter to every usable connection of that
// process; the number, or none when the process has no usable connection (no number is taken).
std::optional<std::uint32_t> ask_pages_for_fields(BridgeState& bridge, std::uint32_t browser_pid);

}  // namespace qm::app
