#include "core/view/source_chips.h"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace qm {

namespace {

std::optional<std::string> icon_id_of(const std::string& name) {
  // The same key the list items carry as `sourceIconId`.
  std::string id = unicode_lower(trim_unicode(name));
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

SourceChips source_chips(std::span<const ClipSource> sources) {
  std::vector<const ClipSource*> rows;
  rows.reserve(sources.size());
  for (const ClipSource& source : sources) rows.push_back(&source);
  std::ranges::stable_sort(rows, [](const ClipSource* a, const ClipSource* b) { return a->created_at > b->created_at; });

  SourceChips out;
  // Keyed by kind and text, so a site and a program of one text stay two chips.
  std::unordered_map<std::string, std::size_t> index;
  for (const ClipSource* row : rows) {
    SourceChip chip;
    // A known site counts for its chip even when empty: the clip came from a page, not the program.
    if (row->site) {
      chip = {SourceChip::Kind::Site, *row->site, std::nullopt, 0};
    } else if (row->app && !row->app->empty()) {
      chip = {SourceChip::Kind::App, *row->app, icon_id_of(*row->app), 0};
    } else {
      continue;
    }
    std::string key = (chip.kind == SourceChip::Kind::Site ? "s:" : "a:") + chip.text;
    auto [at, fresh] = index.try_emplace(std::move(key), out.chips.size());
    if (fresh) out.chips.push_back(std::move(chip));
    ++out.chips[at->second].count;
  }
  if (out.chips.size() > kSourceChipLimit) out.chips.resize(kSourceChipLimit);

  for (const SourceChip& chip : out.chips) {
    if (chip.kind != SourceChip::Kind::App) continue;
    ChipIconRequest request{chip.text, std::nullopt};
    for (const ClipSource* row : rows) {
      if (row->app == chip.text && row->exe) {
        request.exe = row->exe;
        break;
      }
    }
    out.icons.push_back(std::move(request));
  }
  return out;
}

json::Json serialize_source_chips(const std::vector<SourceChip>& chips) {
  auto list = json::Json::array();
  for (const SourceChip& chip : chips) {
    const bool site = chip.kind == SourceChip::Kind::Site;
    json::Json icon = nullptr;
    if (chip.icon_id) icon = *chip.icon_id;
    list.push_back(json::Json{{"kind", site ? "site" : "app"},
                              {"app", site ? json::Json(nullptr) : json::Json(chip.text)},
                              {"site", site ? json::Json(chip.text) : json::Json(nullptr)},
                              {"iconId", std::move(icon)},
                              {"count", chip.count}});
  }
  return list;
}

}  // namespace qm
