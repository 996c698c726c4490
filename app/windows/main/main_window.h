#pragma once

#include <cstdint>
#include <string_view>

#include "app/windows/main/main_window_record.h"
#include "app/windows/popup/popup_seams.h"

namespace qm::app {

class Shell;

inline constexpr std::string_view kMainWindowLabel = "settings";
inline constexpr std::string_view kPageHadPainted = "its page had painted the view";
inline constexpr std::string_view kNoWordFromPage = "without a word from its page";

// Brings the main window to the front as asked (event loop). A window that is hidden, minimised
// or still cloaked is cloaked with Windows' transitions off, and uncovered once its page reports
// the showing painted ("main:reveal" n, answered by `main_view_ready` n) or 200 ms passed. A
// hidden window whose title bar lies off every monitor is centred first. The page hears
// "main:visible" true (a hidden window), "settings:navigate", "main:show", "library:open" and
// "main:reveal", in that order, before the window is shown, unminimised and focused.
void show_main_window(Shell& app, const MainWindowRequest& request);

// Hides the main window (event loop): a pending reveal ends and the cloak comes off, the page
// hears "main:visible" false and has left the user (`Shell::page_left`), and a pending welcome ends as finished (`welcomeCompleted` saved,
// the page sent to the general section). True when the welcome was pending.
bool hide_main_window(Shell& app);

// The page painted showing `showing`, or its fallback fired: only the awaited showing uncovers
// the window and logs "main window on screen after {} ms, {}" (event loop).
void reveal_main_window(Shell& app, std::uint64_t showing, std::string_view reason);

// The cloak comes off (clearing `cloaked`) and Windows' transitions are allowed again; each
// failure is logged.
void restore_main_window_transitions(MainWindowRecord& record, std::uint64_t window);

}  // namespace qm::app
