#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/json/json_fwd.h"

#include "app/configuration/page_permissions.h"
#include "app/shell/resolver.h"
#include "app/shell/shell.h"
#include "base/json/node.h"

namespace qm::app {

// One loaded page: the window it is shown in, and which loading of that window it is. A page
// that navigates, reloads or reconnects is a new page; what was meant for the old one is dropped.
struct PageRef {
  std::string window;
  std::uint64_t generation = 0;
  bool operator==(const PageRef&) const = default;
};

// What a transport lends the channel.
struct PageChannelHost {
  // Sends a message (JSON text) to `page` when it is still loaded; called from any thread.
  std::function<void(const PageRef& page, std::string message)> deliver;
  // Carries out a window operation on the page's window; called on the event-loop thread.
  std::function<void(std::string_view window, ShellOperation operation, const json::Node& args, Resolver resolver)>
      window_operation;
  // Opens an address the pages may open in the user's browser.
  std::function<std::expected<void, std::string>(std::string_view address)> open_address;
};

// The part of the window shell that is the same for every transport: it reads each message a
// page sends, refuses pages of other origins, checks shell calls against the page permissions,
// hands commands to the program's handler, keeps each page's event subscriptions, and sends
// answers and events back through the transport.
class PageChannel {
 public:
  PageChannel(Shell& app, const PagePermissions& permissions, std::string_view version, PageChannelHost host);

  void set_invoke_handler(InvokeHandler handler);

  // A new page is shown in its window; the earlier page's subscriptions end. Event-loop thread.
  void page_loaded(const PageRef& page);
  // The page is gone (its connection closed, its window destroyed).
  void page_gone(const PageRef& page);

  // One message of a page; `own_origin` false when the page is not of the program's own origin,
  // which gets no answer at all. Event-loop thread.
  void receive(const PageRef& page, bool own_origin, std::string_view text);

  // Events to the pages of `target` that subscribed to them; any thread.
  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const json::Json& payload);
  // From now on every emit fails as on a closed event channel.
  void close_events();

 private:
  struct Subscriptions {
    std::uint64_t generation = 0;
    std::set<std::string, std::less<>> events;
  };

  void shell_call(const PageRef& page, std::string command, const json::Node& args, Resolver resolver);
  void subscribe(const PageRef& page, const json::Node& args, bool on, Resolver resolver);
  void open_address(const json::Node& args, Resolver resolver);
  Resolver resolver_for(const PageRef& page, std::uint64_t id);

  Shell& app_;
  const PagePermissions& permissions_;
  std::string version_;
  PageChannelHost host_;

  std::mutex mutex_;
  InvokeHandler handler_;
  std::map<std::string, Subscriptions, std::less<>> pages_;
  bool events_closed_ = false;
};

}  // namespace qm::app
