#include "platform/clipboard/clipboard_format_name.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf16.h"
#include "os/clipboard.h"

namespace qm::platform {

namespace {

constexpr std::size_t kNameBufferUnits = 256;

struct PredefinedFormat {
  std::uint32_t id;
  std::string_view name;
};

constexpr std::array<PredefinedFormat, 22> kPredefinedFormats = {{
    {1, "CF_TEXT"},          {2, "CF_BITMAP"},        {3, "CF_METAFILEPICT"}, {4, "CF_SYLK"},
    {5, "CF_DIF"},           {6, "CF_TIFF"},          {7, "CF_OEMTEXT"},      {8, "CF_DIB"},
    {9, "CF_PALETTE"},       {10, "CF_PENDATA"},      {11, "CF_RIFF"},        {12, "CF_WAVE"},
    {13, "CF_UNICODETEXT"},  {14, "CF_ENHMETAFILE"},  {15, "CF_HDROP"},       {16, "CF_LOCALE"},
    {17, "CF_DIBV5"},        {128, "CF_OWNERDISPLAY"}, {129, "CF_DSPTEXT"},   {130, "CF_DSPBITMAP"},
    {131, "CF_DSPMETAFILEPICT"}, {142, "CF_DSPENHMETAFILE"},
}};

constexpr std::array<std::string_view, 21> kSystemOwners = {
    "System",   "Idle",        "smss",         "csrss",         "wininit",
    "winlogon", "services",    "lsass",        "svchost",       "dwm",
    "fontdrvhost", "rdpclip",  "RuntimeBroker", "TextInputHost", "ctfmon",
    "sihost",   "taskhostw",   "conhost",      "ShellExperienceHost", "StartMenuExperienceHost",
    "SearchHost",
};

}  // namespace

std::string clipboard_format_name(const os::Clipboard& clipboard, std::uint32_t format) {
  for (const auto& predefined : kPredefinedFormats)
    if (predefined.id == format) return std::string(predefined.name);
  auto name = clipboard.get_clipboard_format_name(format, kNameBufferUnits);
  if (!name || name->empty()) return fmt::format("Format{}", format);
  return utf8_from_utf16(up_to_first_zero(*name));
}

bool lists_format(const std::vector<std::string>& formats, std::string_view name) {
  return std::any_of(formats.begin(), formats.end(), [&](const std::string& f) { return equals_ascii_ci(f, name); });
}

bool is_system_owner(std::string_view process_name) {
  return std::any_of(kSystemOwners.begin(), kSystemOwners.end(),
                     [&](std::string_view owner) { return equals_ascii_ci(owner, process_name); });
}

}  // namespace qm::platform
