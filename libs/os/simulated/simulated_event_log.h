#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/event_log.h"
#include "os/simulated/event_record.h"

namespace qm::os {

class Desktop;

// The event logs of the simulated computer: the channels "System" and "Application", each an
// ordered list of records (the latest written last), which tests write as the system and other
// programs would. A query takes the matching records as they are at that moment, oldest first
// or, reversed, newest first; rendering gives the XML the service writes, UTF-16 with its NUL.
class SimulatedEventLog final : public EventLog {
 public:
  explicit SimulatedEventLog(Desktop& desktop);

  std::expected<EvtHandle, std::uint32_t> evt_query(std::string_view path, std::string_view query,
                                                    std::uint32_t flags) override;
  std::expected<std::vector<EvtHandle>, std::uint32_t> evt_next(EvtHandle results, std::uint32_t count,
                                                                std::uint32_t timeout_ms) override;
  std::expected<std::uint32_t, EvtRenderError> evt_render(EvtHandle event, std::uint32_t flags,
                                                          std::span<std::uint8_t> buffer) override;
  bool evt_close(EvtHandle handle) override;

  // The system and other programs write.
  void write(EventRecord record);
  // The user shut down or restarted: the entry User32 writes, in the system's language.
  void record_planned_shutdown(TimeMs at, ShutdownChoice choice, LogLanguage language);
  // The system went down at `went_down` without shutting down; at `at` the next start notes it.
  void record_unexpected_shutdown(TimeMs at, TimeMs went_down);
  void clear(std::string_view channel);

  // Queries (or fetching the next events) fail with `error` until cleared.
  void fail_query(std::optional<std::uint32_t> error);
  void fail_next(std::optional<std::uint32_t> error);
  // Handles the program has not closed.
  std::size_t open_handles() const;

 private:
  // Records are taken as they were when the query ran; what is written or cleared later does
  // not change a result set.
  struct Event {
    std::uint64_t record_id;
    EventRecord record;
  };
  struct Results {
    std::deque<Event> pending;
  };
  std::vector<EventRecord>* channel_locked(std::string_view name);
  EvtHandle issue_locked(std::variant<Results, Event> what);

  Desktop& desktop_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<EventRecord>> channels_;  // by name in lower case
  std::map<EvtHandle, std::variant<Results, Event>> handles_;
  EvtHandle next_handle_ = 0x2c0;
  std::optional<std::uint32_t> query_failure_;
  std::optional<std::uint32_t> next_failure_;
};

}  // namespace qm::os
