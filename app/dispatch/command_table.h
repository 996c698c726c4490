#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/dispatch/command_family.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

struct Invoke;

enum class CommandKind : std::uint8_t { Sync, Async };

// Where asynchronous handlers find the runtime; asked only when one is started, so the runtime
// is made on first use.
using RuntimeSource = std::function<runtime::Runtime&()>;

// Takes the invoke and answers it, at once (synchronous) or from a task it starts (asynchronous).
using Handler = void (*)(Invoke&& invoke, const RuntimeSource& runtime);

// One name of the command catalogue. `handler` is null until the command is built; such a name
// answers as unknown. Entries are made with sync_command (dispatch/handlers.h) and async_command
// (dispatch/command_task.h), which tie the kind to the handler's form.
struct CommandEntry {
  std::string_view name;
  CommandKind kind = CommandKind::Sync;
  CommandFamily family = CommandFamily::Popup;
  Handler handler = nullptr;
};

// Exact lookup over a fixed set of names: whole names, byte for byte, case-sensitive. Names are
// grouped by length and each group is sorted, so a lookup compares only names of its own length
// and allocates nothing.
class CommandTable {
 public:
  explicit CommandTable(std::span<const CommandEntry> entries);

  const CommandEntry* find(std::string_view name) const;
  std::span<const CommandEntry> entries() const { return entries_; }

  static constexpr std::size_t kMaxNameLength = 64;

 private:
  std::span<const CommandEntry> entries_;
  std::vector<const CommandEntry*> sorted_;                        // by length, then bytes
  std::array<std::uint16_t, kMaxNameLength + 2> first_of_length_{};  // start of each length group
};

}  // namespace qm::app
