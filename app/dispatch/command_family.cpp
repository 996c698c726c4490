#include "app/dispatch/command_family.h"

#include <array>

namespace qm::app {

namespace {

constexpr std::array<std::string_view, 14> kNames = {
    "windows_history", "popup",       "library",     "window", "diagnostics", "reminders", "settings",
    "updates",         "fields",      "assignments", "forms",  "transfer",    "browser",   "sync",
};
static_assert(kNames.size() == static_cast<std::size_t>(CommandFamily::Sync) + 1, "one name per family");

}  // namespace

std::string_view command_family_name(CommandFamily family) { return kNames.at(static_cast<std::size_t>(family)); }

}  // namespace qm::app
