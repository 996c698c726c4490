#include "app/shell_channel/page_channel.h"

#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell_channel/page_message.h"
#include "base/json/write.h"
#include "base/log.h"
#include "base/quoted_text.h"

namespace qm::app {

namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::shell";

std::string invalid_event_name(std::string_view event) {
  return fmt::format("invalid event name {}: only letters, digits, `-`, `/`, `:` and `_` may be used", quote(event));
}

// A text argument of a shell call, or none.
std::optional<std::string> text_arg(const json::Node& args, std::string_view key) {
  const json::Node* value = args.find(key);
  if (!value || value->kind != json::Kind::String) return std::nullopt;
  return value->text;
}

}  // namespace

PageChannel::PageChannel(Shell& app, const PagePermissions& permissions, std::string_view version, PageChannelHost host)
    : app_(app), permissions_(permissions), version_(version), host_(std::move(host)) {}

void PageChannel::set_invoke_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void PageChannel::page_loaded(const PageRef& page) {
  {
    std::lock_guard lock(mutex_);
    pages_[page.window] = Subscriptions{page.generation, {}};
  }
  app_.page_started(page.window);
}

void PageChannel::page_gone(const PageRef& page) {
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(page.window);
    // An earlier page going after its successor started is no news.
    if (it == pages_.end() || it->second.generation != page.generation) return;
    pages_.erase(it);
  }
  app_.page_left(page.window);
}

Resolver PageChannel::resolver_for(const PageRef& page, std::uint64_t id) {
  return Resolver([deliver = host_.deliver, page, id](Answer answer) { deliver(page, answer_message(id, answer)); });
}

void PageChannel::receive(const PageRef& page, bool own_origin, std::string_view text) {
  if (!own_origin) {
    log::get(kLogTarget).warn("a page of another origin in the {} window called the program; it gets no answer",
                              page.window);
    return;
  }
  auto message = parse_page_message(text);
  if (!message) {
    log::get(kLogTarget).warn("a message of the {} window was not understood: {}", page.window, message.error().reason);
    if (message.error().id) resolver_for(page, *message.error().id).reject(message.error().reason);
    return;
  }
  Resolver resolver = resolver_for(page, message->id);
  if (is_shell_call(message->command)) {
    shell_call(page, std::move(message->command), message->args, std::move(resolver));
    return;
  }
  InvokeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) {
    std::move(resolver).reject(command_not_found(message->command));
    return;
  }
  const std::string command = message->command;
  if (handler(Invoke{&app_, page.window, std::move(message->command), Payload::json(std::move(message->args)),
                     std::move(resolver)}))
    return;
  // Not taken: the handler released the call unanswered, so it is answered here.
  resolver_for(page, message->id).reject(command_not_found(command));
}

void PageChannel::shell_call(const PageRef& page, std::string command, const json::Node& args, Resolver resolver) {
  auto operation = check_shell_call(permissions_, page.window, command);
  if (!operation) {
    std::move(resolver).reject(std::move(operation.error()));
    return;
  }
  switch (*operation) {
    case ShellOperation::AppVersion:
      std::move(resolver).resolve(nlohmann::ordered_json(version_));
      return;
    case ShellOperation::EventListen:
    case ShellOperation::EventUnlisten:
      subscribe(page, args, *operation == ShellOperation::EventListen, std::move(resolver));
      return;
    case ShellOperation::OpenAddress:
      open_address(args, std::move(resolver));
      return;
    default:
      host_.window_operation(page.window, *operation, args, std::move(resolver));
      return;
  }
}

void PageChannel::subscribe(const PageRef& page, const json::Node& args, bool on, Resolver resolver) {
  auto event = text_arg(args, "event");
  if (!event) return std::move(resolver).reject("the subscription names no event");
  if (!valid_event_name(*event)) return std::move(resolver).reject(invalid_event_name(*event));
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(page.window);
    // A page that has since been replaced subscribes to nothing.
    if (it != pages_.end() && it->second.generation == page.generation) {
      if (on) it->second.events.insert(*event);
      else it->second.events.erase(*event);
    }
  }
  std::move(resolver).resolve_null();
}

void PageChannel::open_address(const json::Node& args, Resolver resolver) {
  auto address = text_arg(args, "url");
  if (!address) return std::move(resolver).reject("no address to open");
  if (!may_open_address(permissions_, *address)) {
    log::get(kLogTarget).warn("a page asked to open an address outside the allowed sites");
    return std::move(resolver).reject("this address may not be opened");
  }
  if (!host_.open_address) return std::move(resolver).reject("addresses cannot be opened here");
  auto opened = host_.open_address(*address);
  if (!opened) return std::move(resolver).reject(std::move(opened.error()));
  std::move(resolver).resolve_null();
}

std::expected<void, std::string> PageChannel::emit(const EventTarget& target, std::string_view event,
                                                   const nlohmann::ordered_json& payload) {
  if (!valid_event_name(event)) return std::unexpected(invalid_event_name(event));
  std::vector<PageRef> to;
  {
    std::lock_guard lock(mutex_);
    if (events_closed_) return std::unexpected(std::string("the event channel is closed"));
    for (const auto& [window, subs] : pages_) {
      if (target.window && *target.window != window) continue;
      if (subs.events.contains(event)) to.push_back({window, subs.generation});
    }
  }
  if (to.empty()) return {};
  const std::string message = event_message(event, json::write_compact(payload));
  for (const auto& page : to) host_.deliver(page, message);
  return {};
}

void PageChannel::close_events() {
  std::lock_guard lock(mutex_);
  events_closed_ = true;
}

}  // namespace qm::app
