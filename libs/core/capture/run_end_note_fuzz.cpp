// Feeds any bytes to the run-end note's reader, as a damaged or foreign "run-end.json" would reach
// the start, and checks what must hold: nothing crashes; a note that reads is written back in the
// program's own form and reads again as the same note; the start's decision on it is made.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/check.h"
#include "core/capture/run_end_note.h"
#include "core/settings/app_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto note = qm::read_run_end_note(text);
  (void)qm::previous_run_debug(note);
  const qm::SystemEndLookup log = []() -> std::expected<qm::SystemEndEntry, std::string> {
    return qm::SystemEndEntry{{1772388251, 5}, qm::SystemEndEntry::Kind::Restart};
  };
  (void)qm::decide_at_start(note, "1.0.0", qm::ClearMoments{true, false, false, false, false}, log);
  if (!note) return 0;
  const std::string written = qm::write_run_end_note_text(*note);
  QM_CHECK(qm::read_run_end_note(written) == note, "a note written back reads as another note");
  return 0;
}
