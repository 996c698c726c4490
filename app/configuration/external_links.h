#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// Addresses in the user's browser that the pages open: settings of the build, named in one place
// so that the pages' permission to open addresses covers every host named here.
struct ExternalLinks {
  std::string_view site_host;      // the program's web site
  std::string_view download_host;  // where installers are downloaded
  struct PerLanguage {
    std::string_view de;
    std::string_view en;
  };
  PerLanguage help_base;       // the help site; the feedback page is its page "feedback"
  PerLanguage changelog_base;  // the release notes
  struct PerChannel {
    std::string_view stable;
    std::string_view beta;
  };
  PerChannel manual_download;  // the download page a failed update sends the user to
};

extern const ExternalLinks kExternalLinks;

// Every address the links name, in the order above.
std::vector<std::string_view> named_addresses(const ExternalLinks& links);

// The host of an "https://" address: the text between the scheme and the first "/", "?" or "#",
// lower-cased. None for any other scheme, and for an authority with a user name or a port.
std::optional<std::string> https_host(std::string_view address);

}  // namespace qm::app
