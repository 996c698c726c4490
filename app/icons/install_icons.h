#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm {
class ContentCipher;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// What the icons need beyond the shared state: the data folder, the content cipher, and whether
// website symbols may be loaded now (the setting and the policy, read anew at every question).
struct IconsSetup {
  std::filesystem::path data_dir;
  std::shared_ptr<const ContentCipher> cipher;
  std::function<bool()> site_icons_allowed;
};

// The icons' install step: the website-symbol store (its loader starts on demand; a changed
// symbol tells the pages "site-icons:changed" with false) and the program-icon cache, warmed with
// the 64 newest source programs. Fills `AppState::app_icon_for_process`, adds the loader's stop
// to the exit, and registers the record.
void install_icons(Shell& app, AppState& state, const IconsSetup& setup, StateStore& records);

// How many of the newest source programs the start puts in the icon cache.
inline constexpr std::uint64_t kIconWarmUpPrograms = 64;

}  // namespace qm::app
