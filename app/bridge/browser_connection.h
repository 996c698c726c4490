#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "browser_protocol/frame.h"

namespace qm::app {

class BridgeState;

// How a connection ended badly; each has the text its end line gives.
enum class ConnectionError { kBroke, kRefused, kNoHostHello, kWrongExtension, kNoHello, kNoCommonProtocol };
std::string_view connection_error_text(ConnectionError error);

// One accepted host program's stream: its halves may be used from two threads at once, and
// `disconnect` makes a read waiting on the other thread see the end.
struct ConnectionPipe {
  browser_protocol::ByteReader& reader;
  browser_protocol::ByteWriter& writer;
  std::function<void()> disconnect;
};

struct ConnectionParts {
  // The browser's key for a browser process: its program file's name, lower case, ending in
  // ".exe"; empty when the file cannot be read.
  std::function<std::string(std::uint32_t browser_pid)> browser_key_for_pid;
  // The clock of the connect window and the connection's seconds.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// One conversation with the extension, from the host's introduction to its end. Registered
// connections are taken out of the registry again however they end.
std::expected<void, ConnectionError> handle_browser_connection(const ConnectionPipe& pipe,
                                                               const std::string& app_version, BridgeState& state,
                                                               const ConnectionParts& parts);

// The conversation and its end line ("browser extension: a browser disconnected", or "…: a
// connection ended: " and the error's text).
void run_browser_connection(const ConnectionPipe& pipe, const std::string& app_version, BridgeState& state,
                            const ConnectionParts& parts);

// The browser key of a program file's path: its name, trimmed, lower case, ending in ".exe".
std::string browser_key_of_path(std::string_view path);

}  // namespace qm::app
