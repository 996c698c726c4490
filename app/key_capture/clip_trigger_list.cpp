#include "app/key_capture/clip_triggers.h"

#include "core/store/assignments/triggers.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

std::expected<std::vector<ClipTrigger>, std::string> read_clip_triggers(SqliteClipStore& store) {
  auto stored = list_text_triggers(store);
  if (!stored) return std::unexpected(stored.error().text());
  std::vector<ClipTrigger> entries;
  entries.reserve(stored->size());
  for (StoredTrigger& trigger : *stored) entries.push_back({std::move(trigger.text), trigger.ignore_case, trigger.clip_id});
  return entries;
}

}  // namespace qm::app
