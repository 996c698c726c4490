#pragma once

#include <cstdint>
#include <optional>
#include <thread>

namespace qm::os {
class Monitors;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kPromptHostThreadName = "quillmere-prompt-host";
inline constexpr const char* kPromptHostClass = "Quillmere.PromptHost";
// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST: in
// front of every normal window, never active, never in the taskbar, clicks pass through.
inline constexpr std::uint32_t kPromptHostExStyle = 0x080800A8;
// Of 255: practically invisible.
inline constexpr std::uint8_t kPromptHostAlpha = 3;

// What the host uses of the system.
struct PromptHostSystem {
  os::Threads& threads;
  os::Windows& windows;
  os::Monitors& monitors;
};

// The owner window of the system dialogs of one consent request: an almost invisible,
// click-through, topmost window over the whole monitor nearest the caller's window, on a thread
// of its own. A host without a window has no thread either. Dropping a running host stops it.
class PromptHost {
 public:
  PromptHost() = default;
  PromptHost(os::Windows& windows, std::thread thread, std::uint64_t window);
  PromptHost(PromptHost&& other) noexcept;
  PromptHost& operator=(PromptHost&& other) noexcept;
  ~PromptHost();

  std::optional<std::uint64_t> window() const { return window_; }

 private:
  friend void stop_prompt_host(PromptHost& host);

  os::Windows* windows_ = nullptr;
  std::thread thread_;
  std::optional<std::uint64_t> window_;
};

// Starts the host thread for the anchor window and waits, without a time limit, for its report:
// a host with its window, or (the thread could not start, or the window not be made) none.
PromptHost start_prompt_host(const PromptHostSystem& system, std::uint64_t anchor);

// Asks the host window to close and waits for its thread to end. Stopping again does nothing.
void stop_prompt_host(PromptHost& host);

}  // namespace qm::platform
