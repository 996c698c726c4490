// Built as C++17: the WebSocket library's headers do not compile as C++20 or later.

#include "app/shell_loopback/server/loopback_server.h"

#include <map>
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

  void install() {
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    server.init_asio();
    server.set_reuse_addr(false);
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
    impl_->server.start_accept();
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
