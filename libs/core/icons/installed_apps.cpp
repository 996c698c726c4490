#include "core/icons/installed_apps.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/transforms/text/letter_case.h"

namespace qm {

namespace {

// Whole words of a lower-cased name that mark help, manuals and uninstallers.
constexpr std::array<std::string_view, 13> kRefusedWords = {
    "help",      "hilfe",         "readme",        "manual",        "liesmich",       "handbuch",      "uninstall",
    "deinstall", "uninstaller", "documentation", "dokumentation", "deinstallieren", "deinstallation"};

bool refused_word(std::string_view word) {
  return std::find(kRefusedWords.begin(), kRefusedWords.end(), word) != kRefusedWords.end();
}

// Letters and digits: ASCII ones, and beyond ASCII those with the Unicode alphabetic or numeric
// property; U+0080 to U+00A9 always separate.
bool word_character(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  if (cp <= 0xA9) return false;
  return unicode_word_character(cp);
}

bool has_refused_word(std::string_view lower_name) {
  std::string word;
  for (char32_t cp : code_points(lower_name)) {
    if (word_character(cp)) {
      append_utf8(word, cp);
      continue;
    }
    if (refused_word(word)) return true;
    word.clear();
  }
  return refused_word(word);
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<InstalledApp> installed_apps_collect(const StartMenuEntry& entry) {
  const std::string_view name = trim_unicode(entry.name);
  const std::string_view file = last_component(trim_unicode(entry.path));
  if (file.size() <= 4 || !ends_with_ascii_ci(file, ".exe")) return std::nullopt;
  const std::string_view process = file.substr(0, file.size() - 4);
  if (name.empty()) return std::nullopt;

  const std::string lower_process = unicode_lower(process);
  if (lower_process.size() > 4 && lower_process.starts_with("unins")) return std::nullopt;
  if (lower_process == "quillmere" || app_name_is_opaque(lower_process)) return std::nullopt;
  const std::string lower_name = unicode_lower(name);
  if (lower_name.find("read me") != std::string::npos || has_refused_word(lower_name)) return std::nullopt;
  return InstalledApp{std::string(name), std::string(process), entry.path};
}

std::vector<InstalledApp> installed_apps_scan(const std::vector<StartMenuEntry>& entries) {
  struct Keyed {
    InstalledApp app;
    std::string lower_name;
    std::string lower_process;
    bool name_lacks_process = false;
    std::size_t characters = 0;
    std::size_t position = 0;
  };
  std::vector<Keyed> keyed;
  for (const StartMenuEntry& entry : entries) {
    auto app = installed_apps_collect(entry);
    if (!app) continue;
    Keyed k{std::move(*app), {}, {}, false, 0, keyed.size()};
    k.lower_name = unicode_lower(k.app.name);
    k.lower_process = unicode_lower(k.app.process);
    k.name_lacks_process = k.lower_name.find(k.lower_process) == std::string::npos;
    k.characters = code_points(k.lower_name).size();
    keyed.push_back(std::move(k));
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.name_lacks_process, a.characters, a.lower_name, a.position) <
           std::tie(b.name_lacks_process, b.characters, b.lower_name, b.position);
  });
  std::set<std::string, std::less<>> processes;
  std::set<std::string, std::less<>> names;
  std::vector<Keyed> kept;
  for (Keyed& k : keyed) {
    if (!processes.insert(k.lower_process).second) continue;
    if (!names.insert(k.lower_name).second) continue;
    kept.push_back(std::move(k));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.lower_name < b.lower_name; });
  std::vector<InstalledApp> apps;
  apps.reserve(kept.size());
  for (Keyed& k : kept) apps.push_back(std::move(k.app));
  return apps;
}

std::vector<InstalledAppEntry> installed_apps_list(const std::vector<InstalledApp>& installed,
                                                   const std::vector<OfferedApp>& offered) {
  std::vector<InstalledAppEntry> entries;
  for (const InstalledApp& app : installed) {
    const bool taken = std::any_of(offered.begin(), offered.end(), [&](const OfferedApp& o) {
      return equals_ascii_ci(o.name, app.name) || (o.process && equals_ascii_ci(*o.process, app.process));
    });
    if (taken) continue;
    const std::string_view trimmed = trim_unicode(app.name);
    entries.push_back({app.name, app.process,
                       trimmed.empty() ? std::nullopt : std::optional<std::string>(unicode_lower(trimmed))});
  }
  return entries;
}

bool is_known_app_name(const std::optional<std::string_view>& name) {
  if (!name) return false;
  const std::string_view trimmed = trim_unicode(*name);
  return !trimmed.empty() && !equals_ascii_ci(trimmed, "unknown");
}

}  // namespace qm
