#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/id.h"

namespace qm {

// The last published clipboard state: a clip (`current_clip` set), an empty clipboard (no clip,
// `clipboard_empty`), or content that is not in the history (neither).
struct CaptureStatus {
  std::optional<Id> current_clip;
  bool clipboard_empty = false;
  bool operator==(const CaptureStatus&) const = default;
};

// Handed to the site listeners when a stored clip came from a known site.
struct SourceSiteSeen {
  std::string site;
  std::optional<std::string> url;  // "https://{site}/" for a tab's site, else the page header's address
  std::string process_name;
  std::uint32_t process_id = 0;
  bool operator==(const SourceSiteSeen&) const = default;
};

// The site of the current tab of a browser process, as its extension last reported it.
struct TabSite {
  std::string host;
  bool incognito = false;  // a tab of a private window
};
using BrowserSiteSource = std::function<std::optional<TabSite>(std::uint32_t process_id)>;

}  // namespace qm
