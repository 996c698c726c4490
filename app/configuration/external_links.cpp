#include "app/configuration/external_links.h"

#include "base/ascii.h"

namespace qm::app {

const ExternalLinks kExternalLinks = {
    .site_host = "quillmere.app",
    .download_host = "download.quillmere.app",
    .help_base = {.de = "https://docs.quillmere.app/de", .en = "https://docs.quillmere.app/en"},
    .changelog_base = {.de = "https://quillmere.app/de/changelog", .en = "https://quillmere.app/en/changelog"},
    .manual_download = {.stable = "https://download.quillmere.app/stable/",
                        .beta = "https://download.quillmere.app/beta/"},
};

std::vector<std::string_view> named_addresses(const ExternalLinks& links) {
  return {links.help_base.de,      links.help_base.en,        links.changelog_base.de,
          links.changelog_base.en, links.manual_download.stable, links.manual_download.beta};
}

std::optional<std::string> https_host(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  if (!starts_with_ascii_ci(address, kScheme)) return std::nullopt;
  const std::string_view rest = address.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find_first_of("@:") != std::string_view::npos) return std::nullopt;
  return ascii_lower(authority);
}

}  // namespace qm::app
