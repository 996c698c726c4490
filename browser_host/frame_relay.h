#pragma once

// The relay: the host's introduction, then frames both ways between the browser's standard
// streams and the desktop program's pipe, one frame at a time per direction, until either side
// ends. The frames are not looked into.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "browser_protocol/frame.h"

namespace qm::os {
class PipeConnection;
}

namespace qm::browser_host {

// The host program's version as its introduction gives it.
inline constexpr std::string_view kHostVersion = "0.2.3";
// Towards the desktop program and towards the browser.
inline constexpr std::uint64_t kToProgramLimit = browser_protocol::kIncomingFrameLimit;
inline constexpr std::uint64_t kToBrowserLimit = browser_protocol::kOutgoingFrameLimit;

// The browser's ends: file descriptors the relay reads frames from and writes frames to. They
// are switched to non-blocking for the relay's time (and back after it), so that a wait on
// either can be called off when the other direction ends.
struct BrowserStreams {
  int input = 0;
  int output = 1;
};

// The introduction's bytes: {"type":"hostHello","origin":…,"browserPid":…,"hostVersion":"0.2.3"}.
// An origin that is no UTF-8 travels with its bad bytes replaced.
std::string host_hello_body(std::string_view origin, std::uint32_t browser_pid);

// One direction: frames from `reader` to `writer` under `limit`, each written and flushed before
// the next is read; nothing when the reader ended between frames.
std::expected<void, browser_protocol::FrameError> pump_frames(browser_protocol::ByteReader& reader,
                                                              browser_protocol::ByteWriter& writer,
                                                              std::uint64_t limit);

// Writes the introduction, then runs both directions; the first to end gives the result, and the
// other is called off where it stands (the pipe disconnected, the browser's waits ended), so the
// relay returns whichever side ends first. A broken pipe read counts as the pipe's end.
std::expected<void, browser_protocol::FrameError> relay_frames(std::unique_ptr<os::PipeConnection> connection,
                                                               BrowserStreams browser, std::string_view origin,
                                                               std::uint32_t browser_pid);

}  // namespace qm::browser_host
