#include "platform/window/explorer_folder.h"

#include <vector>

#include "base/utf16.h"
#include "os/com.h"
#include "os/system_shell.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/browser_window/render_widgets.h"

namespace qm::platform {

namespace {

constexpr std::size_t kFocusChainLimit = 32;
// SHGetPathFromIDListEx's buffer: 32768 units with the terminating NUL.
constexpr std::size_t kFolderPathUnits = 32767;

enum class ShellKind : std::uint8_t { kNone, kDesktop, kFolder };

ShellKind shell_kind(const std::string& class_name) {
  if (class_name == "Progman" || class_name == "WorkerW") return ShellKind::kDesktop;
  if (class_name == "CabinetWClass" || class_name == "ExploreWClass") return ShellKind::kFolder;
  return ShellKind::kNone;
}

struct ChainLink {
  std::uint64_t window;
  std::string class_name;
};

// The focus window and its parents, up to and including `top` or 32 windows.
std::vector<ChainLink> focus_chain(const os::Windows& windows, std::uint64_t focus, std::uint64_t top) {
  std::vector<ChainLink> chain;
  for (std::uint64_t w = focus; w != 0 && chain.size() < kFocusChainLimit; w = windows.get_ancestor(w, os::kGaParent)) {
    chain.push_back({w, window_class_name(windows, w)});
    if (w == top) break;
  }
  return chain;
}

class ComScope {
 public:
  explicit ComScope(os::Com& com) : com_(com), entered_(com.co_initialize_ex(os::kCoinitApartmentThreaded) >= 0) {}
  ~ComScope() {
    if (entered_) com_.co_uninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  os::Com& com_;
  bool entered_;
};

}  // namespace

std::optional<std::string> ExplorerFolders::explorer_folder_of_window(std::uint64_t window) const {
  const ShellKind kind = shell_kind(window_class_name(windows_, window));
  if (kind == ShellKind::kNone) return std::nullopt;
  auto info = windows_.get_gui_thread_info(windows_.get_window_thread_process_id(window).thread_id);
  if (!info || info->focus == 0) return std::nullopt;
  const std::vector<ChainLink> chain = focus_chain(windows_, info->focus, window);
  if (chain.front().class_name == "Edit") return std::nullopt;  // typing a name or an address
  bool has_view = false;
  std::optional<std::uint64_t> tab;
  for (const ChainLink& link : chain) {
    if (link.class_name == "SHELLDLL_DefView") has_view = true;
    if (link.class_name == "ShellTabWindowClass" && !tab) tab = link.window;
  }
  if (!has_view) return std::nullopt;
  if (kind == ShellKind::kDesktop) {
    auto desktop = shell_.sh_get_known_folder_path(os::KnownFolder::kDesktop, 0);
    if (!desktop) return std::nullopt;
    return *desktop;
  }
  return folder_of_tab(tab.value_or(window));
}

std::optional<std::string> ExplorerFolders::folder_of_tab(std::uint64_t tab) const {
  ComScope com(com_);
  auto items = shell_.shell_windows();
  if (!items) return std::nullopt;
  auto hosts_tab = [&](std::uint64_t browser) {
    for (std::uint64_t w = tab; w != 0; w = windows_.get_ancestor(w, os::kGaParent))
      if (w == browser) return true;
    return false;
  };
  for (const os::ShellWindowItem& item : *items) {
    if (!item.browser_window || !hosts_tab(*item.browser_window)) continue;
    // The first match decides, whether its folder can be read or not.
    if (!item.folder_path || utf16_from_utf8(*item.folder_path).size() > kFolderPathUnits) return std::nullopt;
    return item.folder_path->substr(0, item.folder_path->find('\0'));
  }
  return std::nullopt;
}

}  // namespace qm::platform
