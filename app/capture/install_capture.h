#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qm::app {

struct DiscardNotice;
class Shell;
class StateStore;
struct AppState;

// Capture's install step: the capture host over the shared store, blob files, settings, policy and
// clock, the follow-ups the program hangs on it, then the clipboard listener that feeds it (a
// failure to start is logged, and the program runs without capturing). The record joins
// `records`, with the run-end note in `data_dir` written as `version`; the exit path's quit
// clearing notes the quit and empties the history when the settings ask for it; the exit
// clean-up stops the listener. A refused copy worth telling goes to `show_discard_toast` (unset:
// untold).
void install_capture(Shell& app, AppState& state, StateStore& records, const std::filesystem::path& data_dir,
                     std::string version, std::function<void(const DiscardNotice&)> show_discard_toast = {});

}  // namespace qm::app
