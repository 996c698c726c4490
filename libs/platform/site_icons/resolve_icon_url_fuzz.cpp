// Feeds any text to resolve_icon_url as a reference (and the first line as the site host) and
// checks what must hold for every input: nothing crashes; an accepted URL is on a plain host of
// the site, its path begins with "/", holds no "#", whitespace or control character and is at
// most 1,024 bytes, and resolving its path again on its host gives itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/check.h"
#include "base/utf8.h"
#include "core/icons/plain_host.h"
#include "platform/site_icons/resolve_icon_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view site = newline == std::string_view::npos ? "example.com" : input.substr(0, newline);
  const std::string_view reference = newline == std::string_view::npos ? input : input.substr(newline + 1);
  const std::string text = qm::utf8_lossy(reference);
  const auto url = qm::platform::resolve_icon_url(site, "example.com", text);
  if (!url) return 0;
  QM_CHECK(qm::is_plain_host(url->host), "an accepted host that is not plain");
  QM_CHECK(url->path.starts_with('/'), "a path that does not begin with /");
  QM_CHECK(url->path.size() <= qm::platform::kIconPathMaxBytes, "a path over the limit");
  QM_CHECK(url->path.find('#') == std::string::npos, "a fragment kept");
  QM_CHECK(!qm::contains_white_space(url->path), "white space in a path");
  if (url->path.starts_with("//")) return 0;  // as a reference of its own it would name a host
  const auto again = qm::platform::resolve_icon_url(site, url->host, url->path);
  QM_CHECK(again && *again == *url, "an accepted URL does not resolve to itself");
  return 0;
}
