#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/paste/paste_record.h"

namespace qm::app {

class StateStore;
struct AppState;
struct PasteRecord;

// What the paste's install step is given: the folder reader of Explorer windows and its port to
// the notice window.
struct PasteParts {
  std::function<std::optional<std::string>(std::uint64_t window)> explorer_folder_of_window;
  PasteNotices notices;
};

// The paste's install step: its record over the shared state, the popup's and capture's records
// (found in `records`) and its parts; the clipboard placeholder of the lists reads through it
// from now on. The record joins `records`; a stop step joins the picture paste's workers.
void install_paste(std::shared_ptr<AppState> state, StateStore& records, PasteParts parts);

// Ctrl+V in a folder window: one picture paste on a thread of its own, so the keyboard hook's
// worker never waits for the clipboard or the disk. The exit's stop steps join it.
void start_picture_paste_worker(const std::shared_ptr<PasteRecord>& paste, std::uint64_t window);

}  // namespace qm::app
