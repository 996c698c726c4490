#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"

namespace qm {

class ContentCipher;
class SiteIconFetcher;

// A website's symbol as kept: its data URL (none when the website has no usable symbol) and
// when it, or the finding that there is none, was obtained.
struct KeptSymbol {
  std::optional<std::string> data_url;
  TimeMs fetched_at = 0;
  bool operator==(const KeptSymbol&) const = default;
};

// What site_icon_sync answers: the asked hosts that have a symbol, each once, in the order asked,
// with its data URL; and whether the caller must start the loader.
struct SiteIconAnswer {
  std::vector<std::pair<std::string, std::string>> icons;
  bool start_loader = false;
};

inline constexpr TimeMs kSiteIconFreshMs = 2'592'000'000;      // 30 days
inline constexpr TimeMs kSiteIconRetryMs = 3'600'000;          // an hour after a failed fetch
inline constexpr TimeMs kSiteIconBrowserWaitMs = 4'000;        // the browser extension's answer
inline constexpr std::size_t kSiteIconMaxBytes = 262'144;      // a larger picture counts as none

// The websites' symbols: kept in memory as data URLs and on disk encrypted under the master key,
// one file per host named by a keyed hash (no host name on disk); missing and old ones fetched one
// host after another on the loader thread "site-icons". One per run, shared. Every operation may
// be called from any thread.
class SiteIconStore : public std::enable_shared_from_this<SiteIconStore> {
 public:
  using Gate = std::function<bool()>;
  struct Parts {
    std::filesystem::path folder;  // "site-icons" in the data folder, made with the first file
    std::shared_ptr<const ContentCipher> cipher;
    std::shared_ptr<SiteIconFetcher> fetcher;
    std::shared_ptr<const Clock> clock;
    Gate enabled;    // false: symbols are off and everything kept goes
    Gate may_fetch;  // false: nothing is fetched
  };
  static std::shared_ptr<SiteIconStore> create(Parts parts);
  ~SiteIconStore();
  SiteIconStore(const SiteIconStore&) = delete;
  SiteIconStore& operator=(const SiteIconStore&) = delete;

  std::filesystem::path site_icon_path(std::string_view host) const;
  std::optional<KeptSymbol> site_icon_read(std::string_view host) const;
  void site_icon_store(std::string_view host, TimeMs fetched_at, ByteView picture) const;

  // The kept symbols of `hosts`; with `allow_fetch` (and fetching allowed) the due ones are
  // queued, and `start_loader` says the caller must call site_icon_loader_start.
  SiteIconAnswer site_icon_sync(std::span<const std::string> hosts, bool allow_fetch);
  void site_icon_loader_start();
  // The loader thread's body: fetches queued hosts until the queue is empty.
  void site_icon_refresh();
  void site_icons_remove_all();
  void site_icon_set_change_listener(std::function<void()> listener);

  // The browser extension's part: whether to ask the browser for a host's symbol, keeping what it
  // sends, and its giving up.
  bool site_icon_should_ask_browser(std::string_view host);
  bool site_icon_keep_from_browser(std::string_view host, ByteView picture);
  void site_icon_browser_request_ended(std::string_view host);

  // The exit: no loader starts any more, a fetch under way ends, and the loader thread is joined.
  void stop();
  // Waits until no loader thread runs (tests and benchmarks).
  void wait_for_loader();

 private:
  explicit SiteIconStore(Parts parts);
  struct State {
    std::map<std::string, KeptSymbol, std::less<>> cache;
    std::deque<std::string> queue;
    std::set<std::string, std::less<>> pending;
    std::map<std::string, TimeMs, std::less<>> retry_after;
    std::map<std::string, TimeMs, std::less<>> browser_deadline;
    std::uint64_t generation = 0;
    bool loader_running = false;
    bool stopping = false;
  };
  // The cache entry of a host, read from disk on first use. Under the state lock.
  const KeptSymbol* cached(State& state, std::string_view host) const;
  void clear_state();
  void delete_folder() const;
  void notify_changed() const;
  void loader_ended();

  const Parts parts_;
  mutable std::mutex mutex_;
  State state_;
  std::condition_variable loader_done_;
  std::thread loader_;
  mutable std::mutex listener_mutex_;
  std::shared_ptr<const std::function<void()>> change_listener_;
};

}  // namespace qm
