#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <variant>

#include "base/id.h"

namespace qm::app {

struct AppState;

// The form cannot be filled: the 1-based position of its first field without a clip that exists.
struct FormMissing {
  std::size_t field = 0;
};
// The form's clips stand at the front of the queue as its run; `replaced` counts the entries of
// an earlier run that were taken out.
struct FormQueued {
  std::size_t clips = 0;
  std::size_t replaced = 0;
};
using QueuedForm = std::variant<FormMissing, FormQueued>;

// Puts the form's clips at the front of the paste queue, in field order and each once, as a new
// run; every check comes before the queue changes. The caller holds the queue's paste lock.
// Errors: the store's text, "form not found".
std::expected<QueuedForm, std::string> queue_form(AppState& state, const Id& form_id);

}  // namespace qm::app
