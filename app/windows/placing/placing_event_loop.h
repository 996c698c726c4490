#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/shell/shell.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

// The placing threads' one way to the windows: a job posted to the event loop, its answer awaited
// without a time-out; none when the post fails, the job is dropped unrun, or the thread is asked
// to stop (its record goes).
template <typename T>
std::optional<T> ask_event_loop(PopupRecord& popup, std::stop_token stop, std::function<T()> job) {
  if (!popup.app) return std::nullopt;
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  if (!popup.app->post([promise, job = std::move(job)] { promise->set_value(job()); })) return std::nullopt;
  promise.reset();  // the job holds the only promise: dropped unrun, it breaks the future
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    if (stop.stop_requested()) return std::nullopt;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace qm::app
