#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/invoke.h"
#include "app/shell/state_store.h"
#include "base/json/json_fwd.h"

namespace qm::app {

// Which windows an event goes to: every window, or the one with this label ("popup",
// "settings", "notice", "queue").
struct EventTarget {
  std::optional<std::string> window;

  static EventTarget all() { return {}; }
  static EventTarget to(std::string label) { return {std::move(label)}; }
};

// The seam between the program and its window shell. The shell owns the windows, delivers each
// page's invoke to the handler the program registered (on the event-loop thread), and carries
// events from the program to the pages. The program core sees only this.
class Shell {
 public:
  virtual ~Shell() = default;

  // Sends `event` with `payload` to the windows of `target`; a target without open windows is no
  // error. Errors: an event name the shell refuses, or an event channel that has closed.
  virtual std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                                const json::Json& payload) = 0;

  // Asks the event loop to end with `code` once the current work is done. The error is the reason
  // when the shell cannot accept the request.
  virtual std::expected<void, std::string> request_exit(int code) = 0;

  StateStore& state() { return state_; }

 private:
  StateStore state_;
};

// What the program registers with the shell: takes each invoke; false when it was not taken (the
// shell then answers "Command {} not found").
using InvokeHandler = std::function<bool(Invoke)>;

// Event names the shells accept: letters, digits, "-", "/", ":" and "_", at least one.
bool valid_event_name(std::string_view name);

// The answer a shell gives to an invoke nobody took: "Command {name} not found", a long name
// quoted as its start with its length.
std::string command_not_found(std::string_view command);

}  // namespace qm::app
