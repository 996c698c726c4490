#include "app/bridge/browser_connection.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

#include "app/bridge/bridge_state.h"
#include "base/ascii.h"
#include "base/base64.h"
#include "base/thread_name.h"
#include "browser_protocol/identity.h"
#include "browser_protocol/messages.h"

namespace qm::app {

namespace {

namespace bp = browser_protocol;
namespace to_extension = bp::to_extension;
using Clock = std::chrono::steady_clock;
using Outcome = std::expected<void, ConnectionError>;

constexpr auto kNoteInterval = std::chrono::seconds(600);
constexpr std::uint32_t kOurProtocol = 1;

ConnectionError send_error(bp::SendFailure failure) {
  return failure == bp::SendFailure::kRefused ? ConnectionError::kRefused : ConnectionError::kBroke;
}

// Whatever of a connection only its own task touches, and its per-connection lines.
struct Conversation {
  Conversation(const ConnectionPipe& pipe, BridgeState& state, const ConnectionParts& parts)
      : pipe(pipe), state(state), parts(parts) {}

  const ConnectionPipe& pipe;
  BridgeState& state;
  const ConnectionParts& parts;
  std::uint64_t id = 0;
  bool told = false;
  std::string browser_key;
  std::uint32_t browser_pid = 0;
  Clock::time_point started;

  std::mutex stats_mutex;
  std::uint64_t focus_reports = 0;
  std::uint64_t covers = 0;
  std::uint64_t set_aside = 0;
  bool covering = false;
  bool tab_logged = false;
  std::optional<Clock::time_point> again_noted;
  std::map<std::string_view, Clock::time_point> reasons_logged;

  long long seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(parts.now() - started).count();
  }
  void note(std::string_view text) const {
    if (told) log_connection_line(id, text);
  }

  static bool reportable(const ConnectionEntry& e) { return reports_page_fields(e); }

  // After a focus or tab report: whether the connection now covers its window, and the note of
  // a held field report that is not passed on.
  void cover_window_note(const ConnectionEntry& e) {
    std::lock_guard lock(stats_mutex);
    if (!e.tab) {
      covering = false;
      return;
    }
    if (e.tab->incognito) return;
    if (!(e.window_focused && e.tab->permitted)) {
      covering = false;
      return;
    }
    if (covering) return;
    covering = true;
    const bool first = covers == 0;
    ++covers;
    const auto now = parts.now();
    const bool held = e.field.has_value() && (!again_noted || now - *again_noted >= kNoteInterval);
    if (held) again_noted = now;
    if (!first && !held) return;
    note(fmt::format("it covers its window {}{}", first ? fmt::format("for the first time, after {} s", seconds()) : "again",
                     held ? "; the field report it holds from before is not passed on" : ""));
  }

  void note_set_aside(const ConnectionEntry& e) {
    if (e.tab && e.tab->incognito) return;
    std::lock_guard lock(stats_mutex);
    ++set_aside;
    std::string_view reason;
    if (!e.tab && e.window_focused) reason = "no tab reported yet";
    else if (!e.tab || !e.window_focused)
      reason = focus_reports == 0 ? "no focus reported yet" : "its window was reported as not focused";
    else reason = "the extension is not allowed on the website";
    const auto now = parts.now();
    auto logged = reasons_logged.find(reason);
    if (logged != reasons_logged.end() && now - logged->second < kNoteInterval) return;
    reasons_logged[reason] = now;
    note(fmt::format("a page field report set aside: {}", reason));
  }

  ConnectionEntry entry() {
    ConnectionEntry out;
    state.update_connection(id, [&](ConnectionEntry& e) { out = e; });
    return out;
  }
  ConnectionEntry change(const std::function<void(ConnectionEntry&)>& what) {
    ConnectionEntry out;
    state.update_connection(id, [&](ConnectionEntry& e) {
      what(e);
      out = e;
    });
    return out;
  }

  // One message of the loop; an error ends the connection.
  Outcome handle(bp::FromExtension& message) {
    return std::visit([&](auto& m) { return on(m); }, message);
  }

  Outcome on(bp::Hello&) { return std::unexpected(ConnectionError::kRefused); }
  Outcome on(bp::Focus& m) {
    const auto e = change([&](ConnectionEntry& e) { e.window_focused = m.focused; });
    bool first = false;
    {
      std::lock_guard lock(stats_mutex);
      first = focus_reports++ == 0;
    }
    if (first) note(fmt::format("first focus report after {} s: window {}", seconds(), m.focused ? "focused" : "not focused"));
    cover_window_note(e);
    state.emit_bridge_event(bridge_event::WindowChanged{browser_pid});
    return {};
  }
  Outcome on(bp::TabState& m) {
    const auto e = change([&](ConnectionEntry& e) { e.tab = m; });
    bool first = false;
    if (!m.incognito) {
      std::lock_guard lock(stats_mutex);
      first = !std::exchange(tab_logged, true);
    }
    if (first)
      note(fmt::format("first tab report after {} s: the extension may read its page: {}", seconds(),
                       m.permitted ? "yes" : "no"));
    cover_window_note(e);
    state.emit_bridge_event(bridge_event::WindowChanged{browser_pid});
    return {};
  }
  Outcome on(bp::FieldFocus& m) {
    const auto e = change([&](ConnectionEntry& e) { e.field = m.field; });
    if (reportable(e)) {
      state.emit_bridge_event(bridge_event::FieldFocused{m.field, e.tab->domain, browser_pid});
    } else {
      note_set_aside(e);
    }
    return {};
  }
  Outcome on(bp::FieldBlur&) {
    const auto e = change([](ConnectionEntry& e) { e.field.reset(); });
    if (reportable(e)) state.emit_bridge_event(bridge_event::FieldBlurred{browser_pid});
    return {};
  }
  Outcome on(bp::FieldUnseen&) {
    const auto e = change([](ConnectionEntry& e) { e.field.reset(); });
    if (reportable(e)) state.emit_bridge_event(bridge_event::FieldUnseen{browser_pid});
    return {};
  }
  Outcome on(bp::FieldDirty&) {
    const auto e = entry();
    if (e.field && reportable(e)) state.emit_bridge_event(bridge_event::FieldDirty{browser_pid});
    return {};
  }
  Outcome on(bp::FieldMoved& m) {
    const auto e = change([&](ConnectionEntry& e) {
      if (e.field) e.field->rect = m.rect;
    });
    if (e.field && reportable(e)) state.emit_bridge_event(bridge_event::FieldMoved{m.rect, browser_pid});
    return {};
  }
  Outcome on(bp::OpenInApp& m) {
    state.emit_bridge_event(bridge_event::OpenInApp{browser_key, m.domain});
    return {};
  }
  Outcome on(bp::ContextPick& m) {
    for (const auto& [other, e] : state.connection_snapshot())
      if (e.browser_pid == browser_pid)
        state.update_connection(other, [&, other = other](ConnectionEntry& e) { e.active = other == id; });
    state.emit_bridge_event(bridge_event::ContextPick{m, browser_pid});
    return {};
  }
  Outcome on(bp::InsertResult& m) {
    state.inserts.answer(m.id, id,
                         m.inserted    ? InsertAnswer::kInserted
                         : m.sensitive ? InsertAnswer::kSensitive
                                       : InsertAnswer::kNotInserted);
    return {};
  }
  Outcome on(bp::TriggerResult& m) {
    state.triggers.answer(m.id, id, m.answer);
    return {};
  }
  Outcome on(bp::FaviconResult& m) {
    FaviconAnswer answer = std::optional<Bytes>();
    if (m.icon) {
      auto decoded = base64_decode_canonical(*m.icon);
      if (decoded) answer = std::optional<Bytes>(std::move(*decoded));
      else answer = std::unexpected(std::string("the website symbol is not valid base64"));
    }
    state.favicons.answer(m.id, id, std::move(answer));
    return {};
  }
  Outcome on(bp::Sites& m) {
    change([&](ConnectionEntry& e) { e.sites = m; });
    state.emit_bridge_event(bridge_event::SitesChanged{browser_key});
    return {};
  }
  Outcome on(bp::PickFields& m) {
    change([&](ConnectionEntry& e) {
      if (reportable(e)) e.pick = m;
    });
    return {};
  }
  Outcome on(bp::ExcludeSite& m) {
    state.emit_bridge_event(bridge_event::ExcludeSite{browser_key, m.domain, m.excluded});
    return {};
  }
  Outcome on(bp::Unknown&) { return {}; }

  void detach() {
    {
      std::lock_guard lock(stats_mutex);
      note(fmt::format("ended after {} s; focus reports: {}, came to cover its window: {}, page field reports set aside: {}",
                       seconds(), focus_reports, covers, set_aside));
    }
    state.remove_connection(id);
    state.inserts.drop_connection(id);
    state.triggers.drop_connection(id);
    state.favicons.drop_connection(id);
    state.emit_bridge_event(bridge_event::Disconnected{browser_key});
    state.emit_bridge_event(bridge_event::WindowChanged{browser_pid});
  }

  // The loop: the extension's frames on this thread, the queue's messages written on another;
  // the first side to end decides and ends the other.
  Outcome loop(const std::shared_ptr<MessageQueue>& queue) {
    std::mutex decided_mutex;
    std::optional<Outcome> decided;
    auto decide = [&](Outcome outcome) {
      std::lock_guard lock(decided_mutex);
      if (!decided) decided = outcome;
    };
    std::jthread writer([&] {
      set_current_thread_name("browser-conn-w");
      while (auto message = queue->receive()) {
        if (auto sent = bp::send_message(pipe.writer, *message); !sent) {
          decide(std::unexpected(send_error(sent.error())));
          pipe.disconnect();
          return;
        }
        if (std::holds_alternative<to_extension::Bye>(*message)) {
          decide({});
          pipe.disconnect();
          return;
        }
      }
    });
    while (true) {
      auto frame = bp::read_frame(pipe.reader, bp::kIncomingFrameLimit);
      if (!frame) {
        decide(std::unexpected(ConnectionError::kBroke));
        break;
      }
      if (!*frame) {
        decide({});
        break;
      }
      auto message = bp::parse_from_extension(**frame);
      if (!message) {
        decide(std::unexpected(ConnectionError::kRefused));
        break;
      }
      if (auto handled = handle(*message); !handled) {
        decide(handled);
        break;
      }
    }
    // The reader decided (or saw the writer's disconnect): what is still queued is dropped.
    pipe.disconnect();
    queue->close();
    writer.join();
    std::lock_guard lock(decided_mutex);
    return *decided;
  }
};

Outcome write(const ConnectionPipe& pipe, const bp::Message& message) {
  if (auto sent = bp::send_message(pipe.writer, message); !sent) return std::unexpected(send_error(sent.error()));
  return {};
}

}  // namespace

std::string_view connection_error_text(ConnectionError error) {
  switch (error) {
    case ConnectionError::kBroke: return "the connection broke";
    case ConnectionError::kRefused: return "a message was refused";
    case ConnectionError::kNoHostHello: return "the host did not introduce itself";
    case ConnectionError::kWrongExtension: return "the host was started for an extension that is not Quillmere's";
    case ConnectionError::kNoHello: return "the extension did not say hello";
    case ConnectionError::kNoCommonProtocol: return "no protocol version in common";
  }
  return "the connection broke";
}

std::string browser_key_of_path(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const auto first = name.find_first_not_of(" \t\r\n");
  const auto last = name.find_last_not_of(" \t\r\n");
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (name.empty()) return name;
  name = ascii_lower(name);
  if (!name.ends_with(".exe")) name += ".exe";
  return name;
}

std::expected<void, ConnectionError> handle_browser_connection(const ConnectionPipe& pipe,
                                                               const std::string& app_version, BridgeState& state,
                                                               const ConnectionParts& parts) {
  auto first = bp::read_frame(pipe.reader, bp::kIncomingFrameLimit);
  if (!first) return std::unexpected(ConnectionError::kBroke);
  if (!*first) return std::unexpected(ConnectionError::kNoHostHello);
  auto host = bp::parse_host_hello(**first);
  if (!host) return std::unexpected(ConnectionError::kNoHostHello);
  if (!bp::is_allowed_extension_origin(host->origin)) return std::unexpected(ConnectionError::kWrongExtension);

  auto second = bp::read_frame(pipe.reader, bp::kIncomingFrameLimit);
  if (!second) return std::unexpected(ConnectionError::kBroke);
  if (!*second) return std::unexpected(ConnectionError::kNoHello);
  auto said = bp::parse_from_extension(**second);
  if (!said) return std::unexpected(ConnectionError::kRefused);
  auto* hello = std::get_if<bp::Hello>(&*said);
  if (!hello) return std::unexpected(ConnectionError::kNoHello);

  const std::uint32_t lowest = std::max(hello->min_protocol, kOurProtocol);
  const std::uint32_t highest = std::min(hello->protocol, kOurProtocol);
  if (highest < lowest) {
    if (auto bye = write(pipe, to_extension::Bye{bp::ByeReason::kUnsupportedProtocol}); !bye) return bye;
    return std::unexpected(ConnectionError::kNoCommonProtocol);
  }
  if (!state.enabled) return write(pipe, to_extension::Bye{bp::ByeReason::kDisabled});
  if (auto welcome = write(pipe, to_extension::Welcome{kOurProtocol, app_version, {}}); !welcome) return welcome;

  Conversation c(pipe, state, parts);
  c.started = parts.now();
  c.browser_pid = host->browser_pid;
  c.browser_key = parts.browser_key_for_pid ? parts.browser_key_for_pid(host->browser_pid) : std::string();
  auto queue = std::make_shared<MessageQueue>();
  c.id = state.next_connection_id();
  c.told = state.count_connection(c.id, c.started, hello->extension_version, kOurProtocol);

  ConnectionEntry entry;
  entry.browser_key = c.browser_key;
  entry.browser_pid = c.browser_pid;
  entry.origin = host->origin;
  entry.extension_version = hello->extension_version;
  entry.protocol = kOurProtocol;
  state.insert_connection(c.id, std::move(entry), queue);

  Outcome outcome;
  if (state.enabled) {
    state.emit_bridge_event(bridge_event::Connected{c.browser_key, hello->extension_version, c.browser_pid});
    outcome = c.loop(queue);
  } else {
    outcome = write(pipe, to_extension::Bye{bp::ByeReason::kDisabled});
  }
  c.detach();
  queue->close();
  return outcome;
}

void run_browser_connection(const ConnectionPipe& pipe, const std::string& app_version, BridgeState& state,
                            const ConnectionParts& parts) {
  auto outcome = handle_browser_connection(pipe, app_version, state, parts);
  if (outcome) {
    bridge_log().info("browser extension: a browser disconnected");
  } else {
    bridge_log().info("browser extension: a connection ended: {}", connection_error_text(outcome.error()));
  }
}

}  // namespace qm::app
