#include "core/capture/site_matching.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {
namespace {

constexpr std::size_t kHeaderScanBytes = 4096;
constexpr std::string_view kSourceUrlKey = "SourceURL:";

}  // namespace

std::string normalize_host(std::string_view text) {
  text = trim_unicode(text);
  while (text.ends_with('.')) text.remove_suffix(1);
  return ascii_lower(text);
}

bool site_matches_entry(std::string_view entry, std::string_view host) {
  const std::string wanted = normalize_host(entry);
  const std::string seen = normalize_host(host);
  if (wanted.empty() || seen.empty()) return false;
  if (seen == wanted) return true;
  return seen.size() > wanted.size() && seen.ends_with(wanted) && seen[seen.size() - wanted.size() - 1] == '.';
}

bool site_matches_any(std::span<const std::string> entries, std::string_view host) {
  for (const std::string& entry : entries) {
    if (site_matches_entry(entry, host)) return true;
  }
  return false;
}

std::optional<std::string> html_source_url(std::string_view html) {
  const std::string header = utf8_lossy(html.substr(0, kHeaderScanBytes));
  std::string_view rest = header;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.starts_with('<')) return std::nullopt;
    if (line.size() > 9 && line.starts_with(kSourceUrlKey)) {
      return std::string(trim_unicode(line.substr(kSourceUrlKey.size())));
    }
  }
  return std::nullopt;
}

}  // namespace qm
