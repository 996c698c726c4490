#include "core/view/view_rows.h"

#include <algorithm>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {

namespace {

constexpr std::string_view kExe = ".exe";

// The file name of the path without a final ".exe"; none when nothing usable is left.
std::optional<std::string> process_of_path(const std::optional<std::string>& exe) {
  if (!exe) return std::nullopt;
  std::string_view name = *exe;
  if (auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty() || equals_ascii_ci(name, kExe)) return std::nullopt;
  if (ends_with_ascii_ci(name, kExe)) name.remove_suffix(kExe.size());
  return std::string(name);
}

class EntryList {
 public:
  void add(std::string_view name, std::optional<std::string> process, bool open) {
    std::string trimmed(trim_unicode(name));
    if (trimmed.empty() || equals_ascii_ci(trimmed, "unknown")) return;
    std::string lower = unicode_lower(trimmed);
    if (!seen_.insert(lower).second) return;
    entries_.push_back({std::move(trimmed), std::move(process), std::move(lower), open});
  }
  std::vector<AppEntry> take() { return std::move(entries_); }

 private:
  std::set<std::string> seen_;
  std::vector<AppEntry> entries_;
};

}  // namespace

std::vector<AppEntry> view_rows(std::span<const OpenProgram> open, std::span<const RecentSourceApp> recent) {
  std::vector<std::pair<std::string, const OpenProgram*>> sorted;
  sorted.reserve(open.size());
  for (const auto& program : open) sorted.emplace_back(unicode_lower(trim_unicode(program.display_name)), &program);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EntryList entries;
  for (const auto& [lower, program] : sorted) entries.add(program->display_name, program->process, true);
  for (const auto& app : recent) entries.add(app.name, process_of_path(app.exe), false);
  return entries.take();
}

json::Json serialize_app_entries(std::span<const AppEntry> entries) {
  json::Json out = json::Json::array();
  for (const AppEntry& e : entries) {
    out.push_back({{"name", e.name},
                   {"process", e.process ? json::Json(*e.process) : json::Json(nullptr)},
                   {"iconId", e.icon_id ? json::Json(*e.icon_id) : json::Json(nullptr)},
                   {"open", e.open}});
  }
  return out;
}

}  // namespace qm
