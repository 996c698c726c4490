#include "os/x11/x11_layouts.h"

#include <algorithm>

#include "os/simulated/keyboard_layouts.h"

namespace qm::os {

namespace {

std::string_view trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// "de", "de(nodeadkeys)": the name before a variant.
std::uint64_t layout_of_name(std::string_view name) {
  name = trimmed(name.substr(0, name.find('(')));
  return name == "de" ? kLayoutGerman : kLayoutUsEnglish;
}

}  // namespace

std::vector<std::uint64_t> xkb_group_layouts(std::string_view layout_names) {
  std::vector<std::uint64_t> groups;
  if (trimmed(layout_names).empty()) return groups;
  while (true) {
    const std::size_t comma = layout_names.find(',');
    groups.push_back(layout_of_name(layout_names.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    layout_names.remove_prefix(comma + 1);
  }
  return groups;
}

std::uint64_t xkb_group_layout(std::string_view layout_names, int group) {
  const auto groups = xkb_group_layouts(layout_names);
  if (group < 0 || static_cast<std::size_t>(group) >= groups.size()) return kLayoutUsEnglish;
  return groups[static_cast<std::size_t>(group)];
}

std::vector<std::uint64_t> xkb_installed_layouts(std::string_view layout_names) {
  std::vector<std::uint64_t> installed;
  for (std::uint64_t layout : xkb_group_layouts(layout_names))
    if (std::ranges::find(installed, layout) == installed.end()) installed.push_back(layout);
  if (installed.empty()) installed.push_back(kLayoutUsEnglish);
  return installed;
}

}  // namespace qm::os
