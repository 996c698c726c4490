#include "platform/site_icons/https_site_icon_fetcher.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/icons/image_mime.h"
#include "platform/site_icons/icon_links.h"
#include "platform/site_icons/resolve_icon_url.h"

namespace qm::platform {

namespace {

constexpr std::chrono::milliseconds kDeadlineSlack{10};

bool contains_head_end(const Bytes& body) {
  static constexpr std::string_view kHeadEnd = "</head";
  auto it = std::search(body.begin(), body.end(), kHeadEnd.begin(), kHeadEnd.end(),
                        [](std::uint8_t b, char c) { return ascii_lower(static_cast<char>(b)) == c; });
  return it != body.end();
}

std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (char32_t cp : code_points(text)) units += cp > 0xFFFF ? 2 : 1;
  return units;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_temporary_failure(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

bool is_picture(const FetchOutcome& outcome) {
  const auto* bytes = std::get_if<Bytes>(&outcome);
  return bytes && icon_picture_mime(*bytes);
}

}  // namespace

HttpsClientOptions site_icon_client_options() {
  HttpsClientOptions options;
  options.user_agent = "Quillmere";
  return options;
}

HttpsSiteIconFetcher::HttpsSiteIconFetcher() : client_(site_icon_client_options()), site_limit_(kSiteIconFetchLimit) {}
HttpsSiteIconFetcher::HttpsSiteIconFetcher(HttpsClientOptions options, std::chrono::milliseconds site_limit)
    : client_(std::move(options)), site_limit_(site_limit) {}

void HttpsSiteIconFetcher::stop() { client_.cancel_all(); }

FetchResponse HttpsSiteIconFetcher::fetch_site_icon_request(std::string_view site_host, std::string host,
                                                            std::string path, bool page_mode,
                                                            std::chrono::steady_clock::time_point deadline) const {
  for (int redirects = 0;; ++redirects) {
    std::chrono::milliseconds left(0);
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {std::move(host), std::move(path), FetchFailure{}};
      // The client's timer counts whole milliseconds and may end a request just before the
      // deadline; a little more puts its end past it, where the site is known to be out of time.
      left += kDeadlineSlack;
    }
    Bytes body;
    bool too_long = false;
    auto head = client_.get(host, path, [&](const HttpsHead& response, ByteView chunk) {
      if (response.status != 200) return false;
      body.insert(body.end(), chunk.begin(), chunk.end());
      if (!page_mode) {
        too_long = body.size() > kIconBodyMaxBytes;
        return !too_long;
      }
      if (body.size() >= kPageBodyMaxBytes) {
        body.resize(kPageBodyMaxBytes);
        return false;
      }
      return !contains_head_end(body);
    }, left);
    if (!head) return {std::move(host), std::move(path), FetchFailure{}};
    if (head->status == 200) {
      if (too_long) return {std::move(host), std::move(path), FetchNothing{}};
      return {std::move(host), std::move(path), std::move(body)};
    }
    if (is_temporary_failure(head->status)) return {std::move(host), std::move(path), FetchFailure{}};
    if (!is_redirect(head->status)) return {std::move(host), std::move(path), FetchNothing{}};

    const std::optional<std::string>& location = head->location;
    if (!location || utf8_error(*location) || utf16_units(*location) > kLocationMaxUnits ||
        location->find('\0') != std::string::npos)
      return {std::move(host), std::move(path), FetchNothing{}};
    auto next = resolve_icon_url(site_host, host, *location);
    if (!next || redirects == kRedirectsFollowed) return {std::move(host), std::move(path), FetchNothing{}};
    host = std::move(next->host);
    path = std::move(next->path);
  }
}

FetchOutcome HttpsSiteIconFetcher::fetch_site_icon(std::string_view host) {
  const std::string site(host);
  const auto deadline = std::chrono::steady_clock::now() + site_limit_;
  FetchOutcome outcome = fetch_within(site, deadline);
  if (std::holds_alternative<FetchFailure>(outcome) && std::chrono::steady_clock::now() >= deadline)
    log::get("quillmere_platform_windows::site_icons")
        .info("the website symbol of {} was not fetched within {} ms; trying the next website", site,
              site_limit_.count());
  return outcome;
}

FetchOutcome HttpsSiteIconFetcher::fetch_within(const std::string& site,
                                                std::chrono::steady_clock::time_point deadline) const {
  FetchResponse favicon = fetch_site_icon_request(site, site, "/favicon.ico", false, deadline);
  if (is_picture(favicon.body)) return std::move(favicon.body);
  if (std::holds_alternative<FetchFailure>(favicon.body)) return FetchFailure{};

  FetchResponse page = fetch_site_icon_request(site, site, "/", true, deadline);
  if (!std::holds_alternative<Bytes>(page.body)) return page.body;
  const auto candidates = find_icon_candidates(std::get<Bytes>(page.body), site, page.host, page.path);

  bool failed = false;
  for (const IconCandidate& candidate : candidates) {
    FetchResponse icon = fetch_site_icon_request(site, candidate.host, candidate.path, false, deadline);
    if (is_picture(icon.body)) return std::move(icon.body);
    failed = failed || std::holds_alternative<FetchFailure>(icon.body);
  }
  if (failed) return FetchFailure{};
  return FetchNothing{};
}

}  // namespace qm::platform
