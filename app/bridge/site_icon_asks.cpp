#include "app/bridge/site_icon_asks.h"

#include "app/bridge/bridge_state.h"
#include "app/bridge/waiter_threads.h"
#include "core/browsers/browser_names.h"
#include "core/icons/site_icon_store.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"

namespace qm::app {

namespace {

constexpr std::string_view kWaiterName = "browser-favicon";

// The connection of the clip's browser process, else the first of its program.
std::optional<std::uint64_t> connection_for(const BridgeState& bridge, const SiteIconRequest& request,
                                            const std::string& key) {
  const auto connections = bridge.connection_snapshot();
  for (const auto& [id, entry] : connections)
    if (entry.browser_pid == request.process_id) return id;
  for (const auto& [id, entry] : connections)
    if (entry.browser_key == key) return id;
  return std::nullopt;
}

void wait_for_symbol(SiteIconStore& icons, const std::shared_ptr<ReplyChannel<FaviconAnswer>>& reply,
                     const std::string& host, std::chrono::milliseconds limit) {
  auto outcome = reply->wait_for(limit);
  const auto* answer = std::get_if<FaviconAnswer>(&outcome);
  if (!answer || !answer->has_value() || !answer->value()) {
    icons.site_icon_browser_request_ended(host);
    return;
  }
  if (icons.site_icon_keep_from_browser(host, ByteView(*answer->value()))) return;
  bridge_log().info("a website symbol from the browser was not a picture to keep");
  icons.site_icon_browser_request_ended(host);
}

struct Asker {
  SiteIconAskParts parts;

  void operator()(const SiteIconRequest& request) const {
    const std::string key = exe_file_name(request.process_name);
    if (!parts.settings || !parts.icons || !parts.bridge) return;
    const AppSettings settings = parts.settings->current_settings();
    if (!settings.browser_extension_enabled || !settings.load_site_icons) return;
    // The permission, the host's form and the symbol's freshness; entered as asked when due.
    if (!parts.icons->site_icon_should_ask_browser(request.site)) return;
    ask(request, key);
  }

  void ask(const SiteIconRequest& request, const std::string& key) const {
    SiteIconStore& icons = *parts.icons;
    BridgeState& bridge = *parts.bridge;
    const std::optional<std::uint64_t> connection = connection_for(bridge, request, key);
    if (!connection) {
      icons.site_icon_browser_request_ended(request.site);
      return;
    }
    const std::uint32_t id = bridge.favicon_counter.fetch_add(1);
    auto reply = std::make_shared<ReplyChannel<FaviconAnswer>>();
    const auto now = std::chrono::steady_clock::now();
    bridge.favicons.drop_expired(now);
    bridge.expect_answer(bridge.favicons, id, reply, now + parts.answer_limit, *connection);
    const std::string page = request.url.value_or("https://" + request.site + "/");
    if (!bridge.send_to_connection(*connection, browser_protocol::to_extension::Favicon{id, page})) {
      bridge.favicons.take(id);
      icons.site_icon_browser_request_ended(request.site);
      return;
    }
    auto wait = [icons = parts.icons, reply, host = request.site, limit = parts.answer_limit] {
      wait_for_symbol(*icons, reply, host, limit);
    };
    auto started = parts.start_waiter ? parts.start_waiter(std::move(wait))
                                      : parts.waiters->start(kWaiterName, std::move(wait));
    if (started) return;
    bridge_log().warn("cannot wait for a website symbol from the browser: {}", started.error());
    icons.site_icon_browser_request_ended(request.site);
  }
};

}  // namespace

std::function<void(const SiteIconRequest&)> request_site_icons(SiteIconAskParts parts) {
  if (!parts.waiters) parts.waiters = std::make_shared<WaiterThreads>();
  return Asker{std::move(parts)};
}

}  // namespace qm::app
