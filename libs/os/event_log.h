#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace qm::os {

// A handle of the event log calls (a query's result set, or one event); 0 is none.
using EvtHandle = std::uint64_t;

// EvtQuery's flags.
inline constexpr std::uint32_t kEvtQueryChannelPath = 0x1;
inline constexpr std::uint32_t kEvtQueryFilePath = 0x2;
inline constexpr std::uint32_t kEvtQueryReverseDirection = 0x200;
// EvtRender's flags.
inline constexpr std::uint32_t kEvtRenderEventXml = 1;

// A failed EvtRender: the error, and the bytes the rendering takes (for a buffer too small).
struct EvtRenderError {
  std::uint32_t code = 0;
  std::uint32_t buffer_used = 0;
};

// The system's event logs, through the calls of the event log service: a query of one channel
// in a filter of the XPath form the service takes, its events one by one, each rendered as XML.
// Failures answer Win32 error codes.
class EventLog {
 public:
  virtual ~EventLog() = default;
  // EvtQuery on the local computer.
  virtual std::expected<EvtHandle, std::uint32_t> evt_query(std::string_view path, std::string_view query,
                                                            std::uint32_t flags) = 0;
  // EvtNext: up to `count` events, waiting at most `timeout_ms`; ERROR_NO_MORE_ITEMS once the
  // result set is used up (or was empty).
  virtual std::expected<std::vector<EvtHandle>, std::uint32_t> evt_next(EvtHandle results, std::uint32_t count,
                                                                        std::uint32_t timeout_ms) = 0;
  // EvtRender without a rendering context: the event's XML as UTF-16 with its terminating NUL
  // into `buffer`; answers the bytes used. ERROR_INSUFFICIENT_BUFFER, with the bytes needed,
  // for a buffer that is too small (an empty one asks for the size).
  virtual std::expected<std::uint32_t, EvtRenderError> evt_render(EvtHandle event, std::uint32_t flags,
                                                                  std::span<std::uint8_t> buffer) = 0;
  virtual bool evt_close(EvtHandle handle) = 0;
};

}  // namespace qm::os
