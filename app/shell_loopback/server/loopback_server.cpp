// Built as C++17: the WebSocket library's headers do not compile as C++20 or later.

#include "app/shell_loopback/server/loopback_server.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "base/log.h"

namespace qm::app {

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Handle = websocketpp::connection_hdl;
namespace status = websocketpp::http::status_code;

constexpr const char* kLogTarget = "quillmere_lib::shell::loopback";

// A failed accept (no descriptor left, say) is tried again after a wait that doubles up to a
// second: the listener stays readable while the connection waits, so trying at once would spin.
constexpr std::chrono::milliseconds kFirstAcceptWait{10};
constexpr std::chrono::milliseconds kLongestAcceptWait{1000};

}  // namespace

struct LoopbackServer::Impl {
  LoopbackHandlers handlers;
  Server server;
  std::thread thread;
  std::uint16_t port = 0;
  // Server thread only: the windows of accepted handshakes, and the open connections.
  std::map<Handle, std::string, std::owner_less<Handle>> accepted;
  std::map<Handle, std::uint64_t, std::owner_less<Handle>> ids;
  std::map<std::uint64_t, Handle> handles;
  std::uint64_t next_id = 1;
  std::unique_ptr<asio::steady_timer> accept_timer;
  std::chrono::milliseconds accept_wait{0};

  bool validate(Handle h) {
    auto c = server.get_con_from_hdl(h);
    std::string window =
        handlers.accept(c->get_request_header("Host"), c->get_request_header("Origin"), c->get_resource());
    if (window.empty()) {
      c->set_status(status::forbidden);
      return false;
    }
    accepted[h] = std::move(window);
    return true;
  }

  void opened(Handle h) {
    auto it = accepted.find(h);
    if (it == accepted.end()) return;
    const std::uint64_t id = next_id++;
    const std::string window = it->second;
    accepted.erase(it);
    ids[h] = id;
    handles[id] = h;
    handlers.opened(id, window);
  }

  void closed(Handle h) {
    accepted.erase(h);
    auto it = ids.find(h);
    if (it == ids.end()) return;
    const std::uint64_t id = it->second;
    ids.erase(it);
    handles.erase(id);
    handlers.closed(id);
  }

  void message(Handle h, Server::message_ptr m) {
    auto it = ids.find(h);
    if (it == ids.end() || m->get_opcode() != websocketpp::frame::opcode::text) return;
    handlers.message(it->second, m->get_payload());
  }

  void http(Handle h) {
    auto c = server.get_con_from_hdl(h);
    HttpAnswer answer = handlers.http(c->get_request_header("Host"), c->get_request().get_method(), c->get_resource());
    c->set_status(static_cast<status::value>(answer.status));
    if (!answer.content_type.empty()) c->append_header("Content-Type", answer.content_type);
    for (const auto& [name, value] : answer.headers) c->append_header(name, value);
    // The library ends the connection after one answer; saying so keeps browsers from waiting on it.
    c->append_header("Connection", "close");
    c->set_body(std::move(answer.body));
  }

  void accept_next() {
    Server::connection_ptr connection = server.get_connection();
    if (!connection) return accept_later("no connection could be made");
    std::error_code ec;
    server.async_accept(
        connection, [this, connection](const std::error_code& e) { on_accept(connection, e); }, ec);
    if (!ec) return;
    connection->terminate(ec);
    if (server.is_listening()) accept_later(ec.message());
  }

  void on_accept(const Server::connection_ptr& connection, const std::error_code& ec) {
    if (!ec) {
      accept_wait = std::chrono::milliseconds{0};
      connection->start();
      return accept_next();
    }
    connection->terminate(ec);
    if (ec == websocketpp::error::operation_canceled || !server.is_listening()) return;  // stopping
    accept_later(ec.message());
  }

  void accept_later(const std::string& why) {
    accept_wait = accept_wait.count() == 0 ? kFirstAcceptWait : std::min(accept_wait * 2, kLongestAcceptWait);
    log::get(kLogTarget).warn("the loopback server cannot accept a connection ({}); it tries again in {} ms", why,
                              accept_wait.count());
    accept_timer->expires_after(accept_wait);
    accept_timer->async_wait([this](const std::error_code& ec) {
      if (!ec) accept_next();
    });
  }

  void install() {
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    server.init_asio();
    server.set_reuse_addr(false);
    // No request of ours has a body: pages are fetched with GET and the bridge speaks WebSocket.
    // One that declares a body is refused (413) from its headers, before a byte of the body is
    // read, so a peer that has shown neither our address nor the run's token gets no memory.
    server.set_max_http_body_size(0);
    accept_timer = std::make_unique<asio::steady_timer>(server.get_io_service());
    server.set_validate_handler([this](Handle h) { return validate(h); });
    server.set_open_handler([this](Handle h) { opened(h); });
    server.set_close_handler([this](Handle h) { closed(h); });
    server.set_fail_handler([this](Handle h) { closed(h); });
    server.set_message_handler([this](Handle h, Server::message_ptr m) { message(h, m); });
    server.set_http_handler([this](Handle h) { http(h); });
  }
};

LoopbackServer::LoopbackServer(LoopbackHandlers handlers) : impl_(std::make_unique<Impl>()) {
  impl_->handlers = std::move(handlers);
}

LoopbackServer::~LoopbackServer() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

std::string LoopbackServer::start() {
  try {
    impl_->install();
    impl_->server.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::error_code ec;
    impl_->port = impl_->server.get_local_endpoint(ec).port();
    if (ec) return ec.message();
    impl_->accept_next();
  } catch (const std::exception& e) {
    return e.what();
  }
  impl_->thread = std::thread([this] {
    try {
      impl_->server.run();
    } catch (const std::exception& e) {
      log::get(kLogTarget).error("the loopback server stopped: {}", e.what());
    }
  });
  return {};
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }

void LoopbackServer::send(std::uint64_t connection, std::string text) {
  post([this, connection, text = std::move(text)] {
    auto it = impl_->handles.find(connection);
    if (it == impl_->handles.end()) return;
    std::error_code ec;
    impl_->server.send(it->second, text, websocketpp::frame::opcode::text, ec);
  });
}

void LoopbackServer::post(std::function<void()> job) { asio::post(impl_->server.get_io_service(), std::move(job)); }

}  // namespace qm::app
