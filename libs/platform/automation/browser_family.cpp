#include "platform/automation/browser_family.h"

#include <array>
#include <string>

#include "base/ascii.h"

namespace qm::platform {

namespace {

constexpr std::array<std::string_view, 8> kChromiumFamily = {"arc",     "brave",   "opera",   "chrome",
                                                             "msedge",  "thorium", "vivaldi", "chromium"};
constexpr std::array<std::string_view, 4> kFirefoxFamily = {"floorp", "firefox", "waterfox", "librewolf"};

}  // namespace

BrowserFamily browser_family_of_process(std::string_view process_name) {
  std::string name = ascii_lower(process_name);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  for (std::string_view n : kChromiumFamily)
    if (name == n) return BrowserFamily::kChromium;
  for (std::string_view n : kFirefoxFamily)
    if (name == n) return BrowserFamily::kFirefox;
  return BrowserFamily::kOther;
}

}  // namespace qm::platform
