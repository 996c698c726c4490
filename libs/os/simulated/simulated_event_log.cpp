#include "os/simulated/simulated_event_log.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/event_filter.h"
#include "os/simulated/simulated_accounts.h"
#include "os/system_errors.h"

namespace qm::os {

SimulatedEventLog::SimulatedEventLog(Desktop& desktop) : desktop_(desktop) {
  channels_["system"];
  channels_["application"];
}

std::vector<EventRecord>* SimulatedEventLog::channel_locked(std::string_view name) {
  auto it = channels_.find(ascii_lower(name));
  return it == channels_.end() ? nullptr : &it->second;
}

EvtHandle SimulatedEventLog::issue_locked(std::variant<Results, Event> what) {
  EvtHandle handle = next_handle_;
  next_handle_ += 4;
  handles_.emplace(handle, std::move(what));
  return handle;
}

std::expected<EvtHandle, std::uint32_t> SimulatedEventLog::evt_query(std::string_view path, std::string_view query,
                                                                    std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (query_failure_) return std::unexpected(*query_failure_);
  if (!(flags & kEvtQueryChannelPath) || (flags & kEvtQueryFilePath)) return std::unexpected(kErrorInvalidParameter);
  std::vector<EventRecord>* records = channel_locked(path);
  if (!records) return std::unexpected(kErrorEvtChannelNotFound);
  auto filter = parse_event_filter(query);
  if (!filter) return std::unexpected(kErrorEvtInvalidQuery);
  Results results;
  for (std::size_t i = 0; i < records->size(); ++i)
    if ((*filter)((*records)[i])) results.pending.push_back({i + 1, (*records)[i]});
  if (flags & kEvtQueryReverseDirection) std::reverse(results.pending.begin(), results.pending.end());
  return issue_locked(std::move(results));
}

std::expected<std::vector<EvtHandle>, std::uint32_t> SimulatedEventLog::evt_next(EvtHandle results, std::uint32_t count,
                                                                                std::uint32_t) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(results);
  if (it == handles_.end() || !std::holds_alternative<Results>(it->second)) return std::unexpected(kErrorInvalidHandle);
  if (next_failure_) return std::unexpected(*next_failure_);
  Results& set = std::get<Results>(it->second);
  if (set.pending.empty()) return std::unexpected(kErrorNoMoreItems);
  std::vector<Event> taken;
  while (taken.size() < count && !set.pending.empty()) {
    taken.push_back(std::move(set.pending.front()));
    set.pending.pop_front();
  }
  std::vector<EvtHandle> events;
  for (auto& event : taken) events.push_back(issue_locked(std::move(event)));
  return events;
}

std::expected<std::uint32_t, EvtRenderError> SimulatedEventLog::evt_render(EvtHandle event, std::uint32_t flags,
                                                                          std::span<std::uint8_t> buffer) {
  const std::string computer = desktop_.accounts().computer_name();
  std::u16string xml;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(event);
    if (it == handles_.end() || !std::holds_alternative<Event>(it->second))
      return std::unexpected(EvtRenderError{kErrorInvalidHandle, 0});
    if (flags != kEvtRenderEventXml) return std::unexpected(EvtRenderError{kErrorInvalidParameter, 0});
    const Event& e = std::get<Event>(it->second);
    if (e.record.render_error) return std::unexpected(EvtRenderError{*e.record.render_error, 0});
    xml = e.record.xml ? *e.record.xml : utf16_from_utf8(render_event_xml(e.record, e.record_id, computer));
  }
  xml.push_back(u'\0');
  const Bytes rendered = utf16le_bytes(xml);
  const auto needed = static_cast<std::uint32_t>(rendered.size());
  if (buffer.size() < needed) return std::unexpected(EvtRenderError{kErrorInsufficientBuffer, needed});
  std::copy(rendered.begin(), rendered.end(), buffer.begin());
  return needed;
}

bool SimulatedEventLog::evt_close(EvtHandle handle) {
  std::lock_guard lock(mutex_);
  return handles_.erase(handle) > 0;
}

void SimulatedEventLog::write(EventRecord record) {
  std::lock_guard lock(mutex_);
  channels_[ascii_lower(record.channel)].push_back(std::move(record));
}

void SimulatedEventLog::record_planned_shutdown(TimeMs at, ShutdownChoice choice, LogLanguage language) {
  write(planned_shutdown_record(at, choice, language, desktop_.accounts().computer_name(), desktop_.current_user()));
}

void SimulatedEventLog::record_unexpected_shutdown(TimeMs at, TimeMs went_down) {
  write(unexpected_shutdown_record(at, went_down));
}

void SimulatedEventLog::clear(std::string_view channel) {
  std::lock_guard lock(mutex_);
  if (auto* records = channel_locked(channel)) records->clear();
}

void SimulatedEventLog::fail_query(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  query_failure_ = error;
}

void SimulatedEventLog::fail_next(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  next_failure_ = error;
}

std::size_t SimulatedEventLog::open_handles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

}  // namespace qm::os
