#include "platform/site_icons/icon_links.h"

#include <algorithm>
#include <map>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/site_icons/resolve_icon_url.h"

namespace qm::platform {

namespace {

bool html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A tag's attributes by lower-cased name, each name's first occurrence only.
std::map<std::string, std::string, std::less<>> read_attributes(std::string_view text) {
  std::map<std::string, std::string, std::less<>> attributes;
  std::size_t at = 0;
  const std::size_t end = text.size();
  for (;;) {
    while (at < end && (html_space(text[at]) || text[at] == '/')) ++at;
    if (at >= end || text[at] == '=') break;
    const std::size_t name_start = at;
    while (at < end && !html_space(text[at]) && text[at] != '/' && text[at] != '=') ++at;
    std::string name = ascii_lower(text.substr(name_start, at - name_start));
    while (at < end && html_space(text[at])) ++at;
    std::string value;
    if (at < end && text[at] == '=') {
      ++at;
      while (at < end && html_space(text[at])) ++at;
      if (at < end && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        std::size_t close = text.find(quote, at);
        if (close == std::string_view::npos) close = end;
        value = std::string(text.substr(at, close - at));
        at = close == end ? end : close + 1;
      } else {
        const std::size_t value_start = at;
        while (at < end && !html_space(text[at])) ++at;
        value = std::string(text.substr(value_start, at - value_start));
      }
    }
    attributes.try_emplace(std::move(name), std::move(value));
  }
  return attributes;
}

// 0 for "icon", 1 for an Apple touch icon, -1 for any other relation.
int link_priority(std::string_view rel) {
  const std::string lower = ascii_lower(rel);
  bool touch = false;
  std::size_t at = 0;
  while (at < lower.size()) {
    while (at < lower.size() && html_space(lower[at])) ++at;
    const std::size_t start = at;
    while (at < lower.size() && !html_space(lower[at])) ++at;
    const std::string_view word(lower.data() + start, at - start);
    if (word == "icon") return 0;
    if (word == "apple-touch-icon" || word == "apple-touch-icon-precomposed") touch = true;
  }
  return touch ? 1 : -1;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The reference as resolve_icon_url takes it: absolute, or a path on the page's host.
std::string absolute_reference(std::string_view page_path, std::string_view href) {
  if (href.starts_with("//")) return "https:" + std::string(href);
  const std::size_t colon = href.find(':');
  if (colon != std::string_view::npos && colon < href.find_first_of("/?#")) return std::string(href);
  if (href.starts_with('/')) return std::string(href);
  return join_relative_path(page_path, href);
}

bool is_svg_path(std::string_view path) {
  return ends_with_ascii_ci(path.substr(0, path.find('?')), ".svg");
}

}  // namespace

std::string join_relative_path(std::string_view page_path, std::string_view reference) {
  std::string_view folder = page_path.substr(0, page_path.find_first_of("?#"));
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash + 1);
  std::string joined = std::string(folder) + std::string(reference);
  std::string query;
  if (const std::size_t mark = joined.find('?'); mark != std::string::npos) {
    query = joined.substr(mark);
    joined.resize(mark);
  }
  std::vector<std::string_view> segments;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t next = joined.find('/', start);
    parts.push_back(std::string_view(joined).substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) break;
    start = next + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (i == 0 && parts[i].empty()) continue;  // the leading "/"
    if (parts[i] == "." || parts[i] == "..") {
      if (parts[i] == ".." && !segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
      continue;
    }
    segments.push_back(parts[i]);
  }
  std::string path;
  for (std::string_view segment : segments) {
    path += '/';
    path += segment;
  }
  if (path.empty()) path = "/";
  return path + query;
}

std::vector<IconCandidate> find_icon_candidates(ByteView page, std::string_view site_host, std::string_view page_host,
                                                std::string_view page_path) {
  const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
  const std::string lower = ascii_lower(text);
  const std::size_t head_end = std::min({lower.find("</head"), lower.find("<body"), lower.size()});

  std::vector<IconCandidate> found;
  for (std::size_t at = 0;;) {
    const std::size_t link = lower.find("<link", at);
    if (link == std::string::npos || link >= head_end) break;
    const std::size_t close = lower.find('>', link + 5);
    if (close == std::string::npos) break;
    at = close + 1;
    const auto attributes = read_attributes(std::string_view(text).substr(link + 5, close - link - 5));

    auto rel = attributes.find("rel");
    const int priority = rel == attributes.end() ? -1 : link_priority(rel->second);
    if (priority < 0) continue;
    if (auto type = attributes.find("type");
        type != attributes.end() && ascii_lower(type->second).find("svg") != std::string::npos)
      continue;
    auto href = attributes.find("href");
    if (href == attributes.end()) continue;
    const std::string reference(trim_unicode(replace_all(href->second, "&amp;", "&")));
    auto url = resolve_icon_url(site_host, page_host, absolute_reference(page_path, reference));
    if (!url || is_svg_path(url->path)) continue;
    found.push_back({priority, std::move(url->host), std::move(url->path)});
  }

  std::stable_sort(found.begin(), found.end(),
                   [](const IconCandidate& a, const IconCandidate& b) { return a.priority < b.priority; });
  std::vector<IconCandidate> kept;
  for (IconCandidate& candidate : found) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const IconCandidate& k) {
      return k.host == candidate.host && k.path == candidate.path;
    });
    if (seen) continue;
    kept.push_back(std::move(candidate));
    if (kept.size() == kIconLinksTried) break;
  }
  return kept;
}

}  // namespace qm::platform
