#include "core/settings/exe_names.h"

#include <array>

#include "base/utf8.h"

namespace qm {

namespace {

struct KnownBrowser {
  std::string_view exe;
  BrowserFamily family;
};

constexpr std::array<KnownBrowser, 6> kBrowsers = {{
    {"chrome.exe", BrowserFamily::Chromium},
    {"msedge.exe", BrowserFamily::Chromium},
    {"brave.exe", BrowserFamily::Chromium},
    {"opera.exe", BrowserFamily::Chromium},
    {"vivaldi.exe", BrowserFamily::Chromium},
    {"firefox.exe", BrowserFamily::Firefox},
}};

}  // namespace

BrowserFamily browser_from_exe_name(std::string_view exe_name) {
  for (const auto& browser : kBrowsers)
    if (browser.exe == exe_name) return browser.family;
  return BrowserFamily::NotABrowser;
}

std::string exe_file_name(std::string_view program_name) {
  std::string name = unicode_lower(trim_unicode(program_name));
  if (name.empty() || name.ends_with(".exe")) return name;
  return name + ".exe";
}

}  // namespace qm
