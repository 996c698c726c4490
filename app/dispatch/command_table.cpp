#include "app/dispatch/command_table.h"

#include <algorithm>

#include "base/check.h"

namespace qm::app {

CommandTable::CommandTable(std::span<const CommandEntry> entries) : entries_(entries) {
  sorted_.reserve(entries.size());
  for (const auto& e : entries) {
    QM_CHECK(e.name.size() <= kMaxNameLength, "a command name is longer than the table allows");
    sorted_.push_back(&e);
  }
  std::sort(sorted_.begin(), sorted_.end(), [](const CommandEntry* a, const CommandEntry* b) {
    if (a->name.size() != b->name.size()) return a->name.size() < b->name.size();
    return a->name < b->name;
  });
  for (std::size_t i = 1; i < sorted_.size(); ++i)
    QM_CHECK(sorted_[i - 1]->name != sorted_[i]->name, "a command name stands twice in the table");
  std::size_t at = 0;
  for (std::size_t length = 0; length <= kMaxNameLength + 1; ++length) {
    while (at < sorted_.size() && sorted_[at]->name.size() < length) ++at;
    first_of_length_[length] = static_cast<std::uint16_t>(at);
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  if (name.size() > kMaxNameLength) return nullptr;
  auto begin = sorted_.begin() + first_of_length_[name.size()];
  auto end = sorted_.begin() + first_of_length_[name.size() + 1];
  auto it = std::lower_bound(begin, end, name, [](const CommandEntry* e, std::string_view n) { return e->name < n; });
  if (it == end || (*it)->name != name) return nullptr;
  return *it;
}

}  // namespace qm::app
