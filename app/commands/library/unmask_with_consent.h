#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/state/unmask_status.h"
#include "base/id.h"

namespace qm::app {

struct AppState;

// The prompt's text in the settings' language: English for "en", else German; the title quoted
// as stored, or "a clip" without one.
std::string unmask_prompt_text(const std::optional<std::string>& title, bool english);

// Lifts a stored clip's mask once the person at the computer proves they are the signed-in user,
// the prompt owned by `owner` when given. A visible clip is "notMasked" without a prompt; the
// answer after consent is the store's own (a clip unmasked or deleted meanwhile: "notMasked").
// "clip not found", or the store's error text. Blocks until the user answers: blocking pool only.
std::expected<UnmaskStatus, std::string> unmask_with_consent(const AppState& state, const Id& clip,
                                                             std::optional<std::uint64_t> owner);

}  // namespace qm::app
