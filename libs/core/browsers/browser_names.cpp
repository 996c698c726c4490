#include "core/browsers/browser_names.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {

namespace {

struct KnownBrowser {
  std::string_view process;  // as browser_process_key gives it
  BrowserFamily family;
  bool extension;  // the browser extension is made for it
};

// The one list of the browsers the program knows.
constexpr std::array<KnownBrowser, 14> kBrowsers = {{
    {"arc", BrowserFamily::kChromium, false},      {"zen", BrowserFamily::kFirefox, false},
    {"brave", BrowserFamily::kChromium, true},     {"opera", BrowserFamily::kChromium, true},
    {"chrome", BrowserFamily::kChromium, true},    {"floorp", BrowserFamily::kFirefox, false},
    {"msedge", BrowserFamily::kChromium, true},    {"firefox", BrowserFamily::kFirefox, true},
    {"thorium", BrowserFamily::kChromium, false},  {"vivaldi", BrowserFamily::kChromium, true},
    {"chromium", BrowserFamily::kChromium, false}, {"iexplore", BrowserFamily::kOther, false},
    {"waterfox", BrowserFamily::kFirefox, false},  {"librewolf", BrowserFamily::kFirefox, false},
}};

std::optional<KnownBrowser> known_browser(std::string_view process_name) {
  const std::string key = browser_process_key(process_name);
  for (const KnownBrowser& browser : kBrowsers)
    if (browser.process == key) return browser;
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& known_browser_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const KnownBrowser& browser : kBrowsers) out.emplace_back(browser.process);
    std::ranges::sort(out);
    return out;
  }();
  return names;
}

std::string browser_process_key(std::string_view process_name) {
  std::string key = ascii_lower(trim_unicode(process_name));
  if (key.ends_with(".exe")) key.resize(key.size() - 4);
  return key;
}

bool is_browser_process(std::string_view process_name) { return known_browser(process_name).has_value(); }

BrowserFamily browser_family_of_process(std::string_view process_name) {
  const auto browser = known_browser(process_name);
  return browser ? browser->family : BrowserFamily::kOther;
}

BrowserFamily browser_from_exe_name(std::string_view exe_name) {
  if (!exe_name.ends_with(".exe")) return BrowserFamily::kOther;
  const std::string_view process = exe_name.substr(0, exe_name.size() - 4);
  for (const KnownBrowser& browser : kBrowsers)
    if (browser.extension && browser.process == process) return browser.family;
  return BrowserFamily::kOther;
}

std::string exe_file_name(std::string_view program_name) {
  std::string name = unicode_lower(trim_unicode(program_name));
  if (name.empty() || name.ends_with(".exe")) return name;
  return name + ".exe";
}

}  // namespace qm
