// Feeds any bytes to the icon-link finder as a page and checks what must hold for every page:
// nothing crashes or reads out of bounds; at most three candidates, each once, "icon" links
// before touch icons, each on the website's own hosts with a clean path from "/" that is no SVG.

#include <cstddef>
#include <cstdint>

#include "base/ascii.h"
#include "base/check.h"
#include "core/icons/plain_host.h"
#include "platform/site_icons/icon_links.h"
#include "platform/site_icons/resolve_icon_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::ByteView page(data, size);
  const auto found = qm::platform::find_icon_candidates(page, "example.com", "www.example.com", "/dir/sub/page.html?q=1");
  QM_CHECK(found.size() <= qm::platform::kIconLinksTried, "more candidates than are tried");
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto& candidate = found[i];
    QM_CHECK(candidate.priority == 0 || candidate.priority == 1, "a candidate of no known relation");
    QM_CHECK(i == 0 || found[i - 1].priority <= candidate.priority, "touch icons before icon links");
    QM_CHECK(qm::is_plain_host(candidate.host), "a candidate on a host that is not plain");
    QM_CHECK(candidate.host == "example.com" || candidate.host.ends_with(".example.com"), "a candidate off the site");
    QM_CHECK(candidate.path.starts_with('/') && candidate.path.size() <= qm::platform::kIconPathMaxBytes,
             "a candidate path that is not absolute or too long");
    QM_CHECK(!qm::ends_with_ascii_ci(candidate.path.substr(0, candidate.path.find('?')), ".svg"), "an SVG candidate");
    for (std::size_t j = 0; j < i; ++j)
      QM_CHECK(found[j].host != candidate.host || found[j].path != candidate.path, "a candidate twice");
    QM_CHECK(candidate.path.starts_with("//") ||
                 qm::platform::resolve_icon_url("example.com", candidate.host, candidate.path).has_value(),
             "a candidate that resolve_icon_url refuses");
  }
  return 0;
}
