#include "platform/foreground/process_facts.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "os/processes.h"

namespace qm::platform {

namespace {

constexpr std::array<std::string_view, 4> kPlatformSuffixes = {" (x64)", " (64-bit)", " (x86)", " (32-bit)"};
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 2> kFallbackTranslations = {{
    {0x0409, 0x04B0},
    {0x0409, 0x04E4},
}};

bool inside(const os::VersionValue& value, std::size_t unit, std::size_t block_size) {
  if (value.offset % 2 != 0 || value.offset >= block_size) return false;
  return value.length <= (block_size - value.offset) / unit;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> translations(os::Processes& processes, ByteView block) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  auto table = processes.ver_query_value(block, "\\VarFileInfo\\Translation");
  if (table && table->length != 0 && inside(*table, 1, block.size())) {
    for (std::size_t at = table->offset; at + 4 <= table->offset + table->length; at += 4)
      pairs.emplace_back(block[at] | (block[at + 1] << 8), block[at + 2] | (block[at + 3] << 8));
  }
  pairs.insert(pairs.end(), kFallbackTranslations.begin(), kFallbackTranslations.end());
  return pairs;
}

}  // namespace

std::string process_name_of_path(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  const std::string_view component = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(component);
  return std::string(component.substr(0, dot));
}

std::optional<std::string> file_description_of(os::Processes& processes, std::string_view path) {
  auto size = processes.get_file_version_info_size(path);
  if (!size || *size == 0) return std::nullopt;
  Bytes block((*size + 3) / 4 * 4, 0);
  if (!processes.get_file_version_info(path, std::span(block.data(), *size))) return std::nullopt;
  for (const auto& [language, code_page] : translations(processes, ByteView(block))) {
    const auto key = fmt::format("\\StringFileInfo\\{:04X}{:04X}\\FileDescription", language, code_page);
    auto value = processes.ver_query_value(ByteView(block), key);
    if (!value || value->length == 0 || !inside(*value, 2, block.size())) continue;
    std::u16string units(value->length, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(block[value->offset + 2 * i] | (block[value->offset + 2 * i + 1] << 8));
    std::string text = utf8_from_utf16(up_to_first_zero(units));
    if (!trim_unicode(text).empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> tidy_file_description(std::string_view description) {
  std::string_view text = trim_unicode(description);
  if (text.size() > 5) {
    for (std::string_view suffix : kPlatformSuffixes) {
      if (!ends_with_ascii_ci(text, suffix)) continue;
      text = trim_unicode(text.substr(0, text.size() - suffix.size()));
      break;
    }
  }
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace qm::platform
