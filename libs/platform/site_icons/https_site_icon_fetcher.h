#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/icons/site_icon_fetcher.h"
#include "platform/https_client/https_client.h"

namespace qm::platform {

// One request with its redirects: where it ended and what its body gave (bytes here meaning any
// body, not only pictures).
struct FetchResponse {
  std::string host;
  std::string path;
  FetchOutcome body;
};

inline constexpr std::size_t kIconBodyMaxBytes = 262'144;
inline constexpr std::size_t kPageBodyMaxBytes = 65'536;
inline constexpr int kRedirectsFollowed = 2;
inline constexpr std::size_t kLocationMaxUnits = 2'047;  // UTF-16 units

// Fetches a website's symbol over HTTPS only: "/favicon.ico", else the icon links in the head of
// the home page, following redirects by its own rules within the website's domain.
class HttpsSiteIconFetcher final : public SiteIconFetcher {
 public:
  // The program's client: user agent "Quillmere", 10-second connect and stall limits.
  HttpsSiteIconFetcher();
  // A client with other options (tests route to a loopback server) and a site's whole time.
  explicit HttpsSiteIconFetcher(HttpsClientOptions options, std::chrono::milliseconds site_limit = kSiteIconFetchLimit);

  FetchOutcome fetch_site_icon(std::string_view host) override;
  void stop() override;

  // One GET with its redirects, which are followed only to hosts of `site_host`. Page mode reads
  // a page's head (at most 64 KiB) instead of an icon (at most 256 KiB). A failure once
  // `deadline` has passed.
  FetchResponse fetch_site_icon_request(std::string_view site_host, std::string host, std::string path,
                                        bool page_mode,
                                        std::chrono::steady_clock::time_point deadline =
                                            std::chrono::steady_clock::time_point::max()) const;

 private:
  FetchOutcome fetch_within(const std::string& site, std::chrono::steady_clock::time_point deadline) const;

  HttpsClient client_;
  std::chrono::milliseconds site_limit_;
};

// The options of the program's client.
HttpsClientOptions site_icon_client_options();

}  // namespace qm::platform
