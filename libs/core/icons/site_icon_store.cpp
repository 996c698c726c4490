#include "core/icons/site_icon_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/thread_name.h"
#include "core/assignments/key_text.h"
#include "core/crypto/content_cipher.h"
#include "core/icons/image_mime.h"
#include "core/icons/plain_host.h"
#include "core/icons/site_icon_fetcher.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNone = "none";
// Times a file may hold: within the years a date-time type of the program can represent.
constexpr TimeMs kLatestKeptTime = 8'210'298'412'799'999;

log::Logger& site_icons_log() { return log::get("quillmere_core::site_icons"); }

// Kept files from before icons were checked are checked as they are read.
std::optional<std::string> data_url_of(ByteView picture) {
  auto mime = icon_picture_mime(picture);
  if (!mime) return std::nullopt;
  return image_data_url(*mime, picture);
}

// A picture counts only when it is small enough and decodes as an icon of a kind the pages show.
bool usable_picture(ByteView picture) { return picture.size() <= kSiteIconMaxBytes && icon_picture_mime(picture); }

bool is_due(const KeptSymbol* kept, TimeMs now) {
  return !kept || kept->fetched_at <= now - kSiteIconFreshMs;
}

bool later_than(const std::map<std::string, TimeMs, std::less<>>& times, std::string_view host, TimeMs now) {
  auto it = times.find(host);
  return it != times.end() && it->second > now;
}

}  // namespace

std::shared_ptr<SiteIconStore> SiteIconStore::create(Parts parts) {
  return std::shared_ptr<SiteIconStore>(new SiteIconStore(std::move(parts)));
}

SiteIconStore::SiteIconStore(Parts parts) : parts_(std::move(parts)) {}

SiteIconStore::~SiteIconStore() {
  // The loader holds a reference while it runs, so it is over here; only its own last step may
  // still be on the way out, when it dropped the last reference itself.
  if (!loader_.joinable()) return;
  if (loader_.get_id() == std::this_thread::get_id()) loader_.detach();
  else loader_.join();
}

fs::path SiteIconStore::site_icon_path(std::string_view host) const {
  std::string text = "site-icon:";
  text += host;
  const ContentCipher::Hash hash = parts_.cipher->keyed_hash(as_bytes(text));
  return parts_.folder / (to_hex(ByteView(hash.data(), hash.size()), 16) + ".bin");
}

std::optional<KeptSymbol> SiteIconStore::site_icon_read(std::string_view host) const {
  auto blob = read_file(site_icon_path(host));
  if (!blob) return std::nullopt;
  auto plain = parts_.cipher->decrypt(*blob);
  if (!plain) {
    site_icons_log().warn("a website symbol cannot be decrypted ({}); asking again", plain.error().message);
    return std::nullopt;
  }
  if (plain->size() <= 8) return std::nullopt;
  std::uint64_t raw = 0;
  for (int i = 7; i >= 0; --i) raw = raw << 8 | (*plain)[static_cast<std::size_t>(i)];
  const auto at = static_cast<TimeMs>(raw);
  if (at > kLatestKeptTime || at < -kLatestKeptTime) return std::nullopt;
  return KeptSymbol{data_url_of(ByteView(*plain).subspan(8)), at};
}

void SiteIconStore::site_icon_store(std::string_view host, TimeMs fetched_at, ByteView picture) const {
  Bytes plain;
  plain.reserve(8 + std::max(picture.size(), kNone.size()));
  auto raw = static_cast<std::uint64_t>(fetched_at);
  for (int i = 0; i < 8; ++i) plain.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
  if (picture.empty()) plain.insert(plain.end(), kNone.begin(), kNone.end());
  else plain.insert(plain.end(), picture.begin(), picture.end());
  auto blob = parts_.cipher->encrypt(plain);
  if (!blob) {
    site_icons_log().warn("a website symbol cannot be kept ({})", blob.error().message);
    return;
  }
  if (auto made = create_private_folder(parts_.folder); !made) {
    site_icons_log().warn("a website symbol cannot be kept ({})", made.error().message());
    return;
  }
  if (auto written = write_file_atomic(site_icon_path(host), *blob); !written)
    site_icons_log().warn("a website symbol cannot be kept ({})", written.error().message());
}

const KeptSymbol* SiteIconStore::cached(State& state, std::string_view host) const {
  auto it = state.cache.find(host);
  if (it == state.cache.end()) {
    auto read = site_icon_read(host);
    if (!read) return nullptr;
    it = state.cache.emplace(std::string(host), std::move(*read)).first;
  }
  return &it->second;
}

SiteIconAnswer SiteIconStore::site_icon_sync(std::span<const std::string> hosts, bool allow_fetch) {
  SiteIconAnswer answer;
  if (!parts_.enabled()) {
    site_icons_remove_all();
    return answer;
  }
  const bool fetching = allow_fetch && parts_.may_fetch();
  const TimeMs now = parts_.clock->now_ms();
  std::set<std::string_view> answered;
  std::lock_guard lock(mutex_);
  for (const std::string& host : hosts) {
    if (!is_plain_host(host)) continue;
    const KeptSymbol* kept = cached(state_, host);
    if (kept && kept->data_url && answered.insert(host).second) answer.icons.emplace_back(host, *kept->data_url);
    if (!is_due(kept, now) || !fetching) continue;
    if (later_than(state_.retry_after, host, now) || later_than(state_.browser_deadline, host, now)) continue;
    if (state_.pending.insert(host).second) state_.queue.push_back(host);
  }
  if (allow_fetch && !state_.queue.empty() && !state_.loader_running && !state_.stopping) {
    state_.loader_running = true;
    answer.start_loader = true;
  }
  return answer;
}

void SiteIconStore::site_icon_loader_start() {
  std::unique_lock lock(mutex_);
  // A loader that ended has cleared its mark; its thread is at most leaving.
  if (loader_.joinable()) {
    std::thread ended = std::move(loader_);
    lock.unlock();
    ended.join();
    lock.lock();
  }
  try {
    loader_ = std::thread([self = shared_from_this()] {
      set_current_thread_name("site-icons");
      self->site_icon_refresh();
    });
  } catch (const std::system_error& error) {
    site_icons_log().warn("cannot start loading website symbols: {}", error.what());
    state_.loader_running = false;
    loader_done_.notify_all();
  }
}

void SiteIconStore::loader_ended() {
  state_.loader_running = false;
  loader_done_.notify_all();
}

void SiteIconStore::site_icon_refresh() {
  for (;;) {
    std::string host;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      if (state_.queue.empty()) {
        loader_ended();
        return;
      }
      host = std::move(state_.queue.front());
      state_.queue.pop_front();
      state_.pending.erase(host);
      generation = state_.generation;
    }
    if (!parts_.enabled()) {
      site_icons_remove_all();
      continue;
    }
    if (!parts_.may_fetch()) continue;

    FetchOutcome outcome = parts_.fetcher->fetch_site_icon(host);
    const TimeMs now = parts_.clock->now_ms();
    std::optional<std::string> previous;
    std::optional<std::string> fresh;
    {
      std::lock_guard lock(mutex_);
      if (state_.generation != generation) continue;
      if (std::holds_alternative<FetchFailure>(outcome)) {
        state_.retry_after[host] = now + kSiteIconRetryMs;
        continue;
      }
      Bytes picture;
      if (auto* bytes = std::get_if<Bytes>(&outcome); bytes && usable_picture(*bytes)) picture = std::move(*bytes);
      site_icon_store(host, now, picture);
      state_.retry_after.erase(host);
      fresh = picture.empty() ? std::nullopt : data_url_of(picture);
      auto& entry = state_.cache[host];
      previous = std::move(entry.data_url);
      entry = KeptSymbol{fresh, now};
    }
    if (previous != fresh) notify_changed();
  }
}

void SiteIconStore::clear_state() {
  std::lock_guard lock(mutex_);
  state_.cache.clear();
  state_.queue.clear();
  state_.pending.clear();
  state_.retry_after.clear();
  state_.browser_deadline.clear();
  ++state_.generation;
}

void SiteIconStore::delete_folder() const {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(parts_.folder, error))) return;
  fs::remove_all(parts_.folder, error);
  if (error) site_icons_log().warn("cannot remove the website symbols: {}", error.message());
}

void SiteIconStore::site_icons_remove_all() {
  clear_state();
  delete_folder();
}

void SiteIconStore::site_icon_set_change_listener(std::function<void()> listener) {
  auto held = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
  std::lock_guard lock(listener_mutex_);
  change_listener_ = std::move(held);
}

void SiteIconStore::notify_changed() const {
  std::shared_ptr<const std::function<void()>> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = change_listener_;
  }
  if (listener) (*listener)();
}

bool SiteIconStore::site_icon_should_ask_browser(std::string_view host) {
  if (!parts_.enabled() || !is_plain_host(host)) return false;
  const TimeMs now = parts_.clock->now_ms();
  std::lock_guard lock(mutex_);
  const KeptSymbol* kept = cached(state_, host);
  if (kept && kept->data_url && now - kept->fetched_at < kSiteIconFreshMs) return false;
  state_.browser_deadline[std::string(host)] = now + kSiteIconBrowserWaitMs;
  return true;
}

bool SiteIconStore::site_icon_keep_from_browser(std::string_view host, ByteView picture) {
  if (!parts_.enabled() || picture.size() > kSiteIconMaxBytes || !is_plain_host(host)) return false;
  std::optional<std::string> fresh = data_url_of(picture);
  if (!fresh) return false;
  const TimeMs now = parts_.clock->now_ms();
  std::optional<std::string> previous;
  {
    std::lock_guard lock(mutex_);
    site_icon_store(host, now, picture);
    if (auto it = state_.retry_after.find(host); it != state_.retry_after.end()) state_.retry_after.erase(it);
    if (auto it = state_.browser_deadline.find(host); it != state_.browser_deadline.end())
      state_.browser_deadline.erase(it);
    if (auto it = state_.pending.find(host); it != state_.pending.end()) {
      state_.pending.erase(it);
      std::erase(state_.queue, host);
    }
    auto it = state_.cache.find(host);
    if (it == state_.cache.end()) it = state_.cache.emplace(std::string(host), KeptSymbol{}).first;
    previous = std::move(it->second.data_url);
    it->second = KeptSymbol{fresh, now};
  }
  if (previous != fresh) notify_changed();
  return true;
}

void SiteIconStore::site_icon_browser_request_ended(std::string_view host) {
  bool had = false;
  {
    std::lock_guard lock(mutex_);
    if (auto it = state_.browser_deadline.find(host); it != state_.browser_deadline.end()) {
      state_.browser_deadline.erase(it);
      had = true;
    }
  }
  if (had) notify_changed();
}

void SiteIconStore::stop() {
  std::thread loader;
  {
    std::lock_guard lock(mutex_);
    state_.stopping = true;
    state_.queue.clear();
    state_.pending.clear();
    loader = std::move(loader_);
  }
  parts_.fetcher->stop();
  if (loader.joinable()) loader.join();
}

void SiteIconStore::wait_for_loader() {
  std::unique_lock lock(mutex_);
  loader_done_.wait(lock, [this] { return !state_.loader_running; });
}

}  // namespace qm
