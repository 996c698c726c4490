#pragma once

#include <optional>

#include "app/windows/notice/notice_record.h"

namespace qm::app {

class Shell;

// Where the notice window goes for a window `height_dip` high with its card at `card`: the
// tray's corner of its work area, clear of the visible queue window. None (logged) when no
// monitor can be found. Any thread.
std::optional<NoticePlacement> place_notice_window(const NoticeRecord& state, double height_dip,
                                                   core::NoticeCardFunction card);

// Shows a toast where the user looks: in the popup while it is on screen, in the main window
// while it is in front and not minimised ("toast" to every window), otherwise in the notice
// window, or, until the notice page listens, as its one waiting toast. Any thread; failures are
// dropped.
void show_toast(Shell& app, Toast toast);

}  // namespace qm::app
