#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/appearance/appearance_record.h"
#include "platform/icons/icon_handles.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

using PostToEventLoop = std::function<std::expected<void, std::string>(std::function<void()>)>;

class Shell;

// The appearance's seams over the desktop: the program's windows by the handles the shell knows
// (the focus is the desktop's foreground), the window manager and icons, the registry watch on
// Windows' accent colour and the event loop. The desktop's windows take system backdrops; a
// shell that shows them through the toolkit turns `system_backdrops` off.
AppearanceRecord desktop_appearance(os::Desktop& desktop, Shell& shell, PostToEventLoop post);

struct AppState;

// The watch on the system's theme once the windows exist, which the exit's stop steps end.
void start_theme_watch(Shell& shell, AppState& state);

// The mark's two colours as the desktop's icons take them.
platform::MarkColours mark_colours(const IconColours& colours);

}  // namespace qm::app
