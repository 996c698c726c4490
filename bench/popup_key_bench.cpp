// Every key typed for the popup: from key capture's event to the "popup:key" the page receives,
// beside the floor, a bare emit of the same payload through the same shell. Goal: at most twice
// the floor.

#include <atomic>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/startup/key_capture_events.h"
#include "base/json/write.h"

namespace {

using namespace qm::app;
using nlohmann::ordered_json;

// A shell whose windows are a page each: an emit checks the name and writes the message the page
// gets, as the transports do.
class PageShell final : public Shell {
 public:
  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const qm::json::Json& payload) override {
    if (!valid_event_name(event)) return std::unexpected(std::string("invalid event name"));
    const std::string message = qm::json::write_compact(payload);
    benchmark::DoNotOptimize(message.data());
    bytes += message.size() + (target.window ? target.window->size() : 0);
    return {};
  }
  std::expected<void, std::string> request_exit(int) override { return {}; }
  std::expected<void, std::string> post(std::function<void()>) override { return {}; }

  std::size_t bytes = 0;
};

const qm::platform::capture_event::Key kTyped{.key = "\xC3\xA9", .code = "KeyE", .dead = std::nullopt};

void key_capture_event_to_popup_key(benchmark::State& state) {
  PageShell shell;
  shell.set_window_handle("popup", 0x10010);
  const qm::platform::KeyCaptureHandler handler = on_key_capture_event(shell, {});
  const qm::platform::KeyCaptureEvent event{kTyped};
  for (auto _ : state) (*handler)(event);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(key_capture_event_to_popup_key);

// The floor: the same payload, as the handler builds it, emitted to the popup.
void bare_emit_of_the_payload(benchmark::State& state) {
  PageShell shell;
  for (auto _ : state) {
    ordered_json payload{{"key", kTyped.key},       {"code", kTyped.code},       {"ctrlKey", kTyped.ctrl},
                         {"altKey", kTyped.alt},    {"shiftKey", kTyped.shift}, {"metaKey", kTyped.meta},
                         {"repeat", kTyped.repeat}};
    benchmark::DoNotOptimize(shell.emit(EventTarget::to("popup"), "popup:key", payload));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_emit_of_the_payload);

}  // namespace

BENCHMARK_MAIN();
