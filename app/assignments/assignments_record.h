#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "core/assignments/assignment_target.h"
#include "core/assignments/schedule.h"
#include "core/assignments/stored_assignment.h"
#include "core/icons/installed_apps.h"
#include "platform/automation/browser_page_reads.h"

namespace qm::app {

// The program that opens web links: its display name and its executable.
struct DefaultBrowser {
  std::string name;
  std::string path;
};

// What the assignment commands need of the desktop, each blocking its caller (never on the
// event loop). Unset members give nothing: no shortcuts, no browser, no pages read.
struct AssignmentsParts {
  // The Start menu's program shortcuts with their targets.
  std::function<std::vector<StartMenuEntry>()> start_menu_programs;
  // The program registered for "https", when it is an executable.
  std::function<std::optional<DefaultBrowser>()> default_browser;
  // The address-bar texts of these windows, one entry each in their order, read together within
  // one shared deadline; none for a window that gave nothing in time. The second argument, when
  // set, runs on the calling thread while the reads go on.
  std::function<std::vector<std::optional<std::string>>(std::span<const platform::BrowserWindowRead>,
                                                        const std::function<void()>&)>
      read_pages;
};

// The installed programs, scanned at most once per run: the first caller makes the list, callers
// that come meanwhile wait for it, later ones reuse it.
class InstalledProgramList {
 public:
  const std::vector<InstalledApp>& get_or_make(const std::function<std::vector<InstalledApp>()>& make);
  // The list when it has been made in this run; never makes it.
  const std::vector<InstalledApp>* if_made() const;

 private:
  std::once_flag once_;
  std::atomic<bool> made_ = false;
  std::vector<InstalledApp> list_;
};

using MonotonicInstant = std::chrono::steady_clock::time_point;

// How long a field pick and a removed field assignment stay usable.
inline constexpr std::chrono::seconds kFieldPickLife{600};
// How many removed field assignments are kept.
inline constexpr std::size_t kRemovedFieldAssignmentsKept = 32;

// Whether something made at `at` has reached `life` by `now`, counted in whole seconds.
bool reached_age(MonotonicInstant at, MonotonicInstant now, std::chrono::seconds life);

// The last finished field pick, until it is used, replaced or 600 s old.
struct PickResultSlot {
  std::string pick_id;                          // the token the page sends back
  std::optional<AssignmentTarget> target;       // none when the pick produced no target
  std::uint8_t origin = 0;                      // 0: begun for a clip; 1: reported by a web page
  std::optional<std::uint32_t> page_process;    // the browser process of a page's pick
  MonotonicInstant picked_at;
  std::optional<Id> clip_id;                    // the clip the pick is for
};

// A field assignment a clip lost, kept so that an undo can bring it back with its field data.
struct RemovedFieldAssignment {
  Id clip_id;
  Id assignment_id;
  AssignmentTarget target;
  std::optional<Schedule> schedule;
  std::optional<TransformId> quick_transform;
  MonotonicInstant removed_at;
};

// Records every Field assignment of `old_list` whose id is in none of `new_list`: entries 600 s
// old are dropped first, an entry for the same clip and assignment is replaced, and the oldest
// goes when more than 32 remain. The caller holds the list's lock.
void remember_removed_field_assignments(std::vector<RemovedFieldAssignment>& list, const Id& clip_id,
                                        std::span<const StoredAssignment> old_list,
                                        std::span<const StoredAssignment> new_list, MonotonicInstant now);

// The assignments' record: the desktop's parts, the run's installed-programs list, the last field
// pick and the field assignments removed lately. Each lock is held briefly, never during a store
// call and never both at once.
struct AssignmentsRecord {
  static constexpr std::string_view kStateName = "the assignments record";

  AssignmentsParts parts;
  InstalledProgramList installed;
  std::function<MonotonicInstant()> monotonic_now = [] { return std::chrono::steady_clock::now(); };

  std::mutex pick_result_mutex;
  std::optional<PickResultSlot> pick_result;

  std::mutex removed_fields_mutex;
  std::vector<RemovedFieldAssignment> removed_fields;  // oldest first
};


}  // namespace qm::app
