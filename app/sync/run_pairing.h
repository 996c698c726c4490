#pragma once

// Joining a pairing by the six-digit code another computer shows: the join task of the sync
// service, from the typed text to a paired device with a session.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sync/sync_lan.h"
#include "runtime/task_fwd.h"

namespace qm::app {

struct SyncServiceParts;

// The typed text without its Unicode white space, when that leaves exactly six ASCII digits.
std::optional<std::string> clean_pairing_code(std::string_view typed);

// The join: the code cleaned and checked, the device showing a code chosen (`device`: one of the
// `showingCode` ids), the code marked tried, the pairing, the device kept (`keep_paired_device`
// over `parts`) and a session opened with it. The error is one of the words the sync page knows
// ("codeInvalid", "codeUsed", "codeNoDevice", "chooseDevice", "deviceUnreachable",
// "codeNotAccepted"), "sync is not running", or the keep's text. A session that does not open
// fails nothing.
runtime::Task<std::expected<void, std::string>> run_pairing(std::shared_ptr<SyncLan> lan,
                                                            std::shared_ptr<const SyncServiceParts> parts,
                                                            std::string typed, std::optional<std::string> device);

}  // namespace qm::app
