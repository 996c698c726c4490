#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "core/placement/screen_geometry.h"
#include "platform/automation/ui_automation.h"

namespace qm::os {
class Automation;
struct CachedElement;
class Com;
class DesktopClock;
class Processes;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::log {
class Logger;
}  // namespace qm::log

namespace qm::platform {

class ForegroundApps;

// The field readers' log ("quillmere_platform_windows::field_reader").
log::Logger& field_reader_log();

// What a reader thread calls of the system.
struct AutomationSystem {
  os::Automation& automation;
  os::Com& com;
  os::Windows& windows;
  os::Processes& processes;
  os::Threads& threads;
  os::DesktopClock& clock;
};

// The automation object's control-view walker; used only by the thread that made it.
class ControlViewWalker {
 public:
  explicit ControlViewWalker(const UiAutomation& automation) : automation_(automation) {}
  // GetParentElementBuildCache: element 0 when the element has no parent.
  std::expected<os::CachedElement, std::int32_t> parent_build_cache(std::uint64_t element,
                                                                    const std::vector<std::uint32_t>& request) const;

 private:
  const UiAutomation& automation_;
};

// A cache request: the property ids it adds, in order.
using CacheRequestProperties = std::vector<std::uint32_t>;

// One reader thread's automation client, made on that thread and never handed to another. The
// requests bring back, with one call into the other program per element, every property a
// reading needs.
struct AutomationContext {
  AutomationSystem system;
  std::unique_ptr<UiAutomation> automation;  // none: UI Automation is not available
  CacheRequestProperties focus_request;
  CacheRequestProperties identity_request;
  CacheRequestProperties ancestor_request;
  CacheRequestProperties window_request;
  CacheRequestProperties candidate_request;
  std::optional<ControlViewWalker> walker;
  // A browser window's address-bar element, as the page lookup found it.
  std::map<std::uint64_t, std::uint64_t> page_cache;
  std::shared_ptr<ForegroundApps> apps;
};

// The context of the calling reader thread: COM in the multithreaded apartment, physical pixels,
// an automation object with 300 ms time-outs, the five requests and the walker. None (with one
// warning) when the automation object cannot be made.
std::unique_ptr<AutomationContext> init_ui_automation(const AutomationSystem& system,
                                                      std::shared_ptr<ForegroundApps> apps);
// The context of a thread that found UI Automation unavailable: no automation object, so every
// job answers its unknown value.
std::unique_ptr<AutomationContext> context_without_automation(const AutomationSystem& system,
                                                              std::shared_ptr<ForegroundApps> apps);

// The focused element with the properties of `focus_request`, read from its cache.
struct FocusSnapshot {
  std::string class_name;  // empty when unreadable
  std::uint64_t element = 0;
  std::optional<std::uint64_t> native_window;
  std::optional<core::ScreenRect> rect;
  std::uint32_t process_id = 0;
  std::int32_t control_type = 0;
  // The Value pattern with a writable value, and the Text pattern; an unreadable flag is not true.
  bool editable = false;
  // An unreadable flag counts as a password: such a field is never read.
  bool is_password = true;
};

// Why no snapshot: only UIA_E_TIMEOUT is worth a retry.
struct FocusFailure {
  bool timed_out = false;
};

std::expected<FocusSnapshot, FocusFailure> read_focus_snapshot(const UiAutomation& automation,
                                                               const CacheRequestProperties& focus_request);

// Edit and Document, and an editable combo box.
bool is_text_field(const FocusSnapshot& snapshot);

// Whether the focused element belongs to the top-level window `root` of process `root_process`:
// by its own window, else by its process, else by the first window among 32 ancestors.
bool element_in_window(const os::Windows& windows, const CacheRequestProperties& ancestor_request,
                       const ControlViewWalker& walker, const FocusSnapshot& snapshot, std::uint64_t root,
                       std::uint32_t root_process);

// In a Chromium-family window: the focus is on the render widget itself, or on an element that
// covers exactly one of the window's render widgets, so the page has not built its tree yet.
bool page_not_built(const os::Windows& windows, const FocusSnapshot& snapshot, std::uint64_t root);

}  // namespace qm::platform
