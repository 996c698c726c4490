#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/appearance/appearance_record.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

using PostToEventLoop = std::function<std::expected<void, std::string>(std::function<void()>)>;

// The appearance's seams over the desktop: its window manager and icons, the registry watch on
// Windows' accent colour and the event loop.
AppearanceRecord desktop_appearance(os::Desktop& desktop, PostToEventLoop post);

}  // namespace qm::app
