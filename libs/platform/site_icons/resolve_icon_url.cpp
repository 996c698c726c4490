#include "platform/site_icons/resolve_icon_url.h"

#include <libpsl.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/icons/plain_host.h"

namespace qm::platform {

namespace {

const psl_ctx_t* suffixes() {
  // The newer of the library's own list and the system's copy; kept for the run.
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

bool accepted_host(std::string_view site_host, std::string_view host) {
  if (!is_plain_host(host)) return false;
  std::string_view site = site_host;
  if (site.starts_with("www.")) site.remove_prefix(4);
  // Below a public suffix every host is somebody else's site.
  if (site.empty() || is_public_suffix(site)) return host == site_host;
  if (host == site) return true;
  return host.size() > site.size() + 1 && host.ends_with(site) && host[host.size() - site.size() - 1] == '.';
}

bool clean_path(std::string_view path) {
  if (path.size() > kIconPathMaxBytes) return false;
  for (char32_t cp : code_points(path)) {
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || is_white_space(cp)) return false;
  }
  return true;
}

}  // namespace

bool is_public_suffix(std::string_view name) {
  const psl_ctx_t* list = suffixes();
  return list && psl_is_public_suffix(list, std::string(name).c_str()) != 0;
}

std::optional<IconUrl> resolve_icon_url(std::string_view site_host, std::string_view base_host,
                                        std::string_view reference) {
  const std::string_view text = trim_unicode(reference);
  IconUrl url;
  if (starts_with_ascii_ci(text, "https://")) {
    const std::string_view rest = text.substr(8);
    const std::size_t slash = rest.find('/');
    url.host = ascii_lower(rest.substr(0, slash));
    if (url.host.ends_with(":443")) url.host.resize(url.host.size() - 4);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  } else if (text.starts_with('/') && !text.starts_with("//")) {
    url.host = std::string(base_host);
    url.path = std::string(text);
  } else {
    return std::nullopt;
  }
  if (const std::size_t hash = url.path.find('#'); hash != std::string::npos) url.path.resize(hash);
  if (!accepted_host(site_host, url.host) || !clean_path(url.path)) return std::nullopt;
  return url;
}

}  // namespace qm::platform
