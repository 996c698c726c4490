#pragma once

// Also included by the server's C++17 source (the WebSocket library needs it): nothing newer
// than C++17 here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::app {

// What the server answers a plain HTTP request with.
struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct LoopbackHandlers {
  // A plain HTTP request.
  std::function<HttpAnswer(const std::string& host, const std::string& method, const std::string& resource)> http;
  // A WebSocket handshake: the window the connection is for, or empty to refuse it.
  std::function<std::string(const std::string& host, const std::string& origin, const std::string& resource)> accept;
  // A page of `window` connected its bridge; `connection` names it from now on.
  std::function<void(std::uint64_t connection, const std::string& window)> opened;
  std::function<void(std::uint64_t connection, const std::string& text)> message;
  std::function<void(std::uint64_t connection)> closed;
};

// A WebSocket and HTTP server on 127.0.0.1 for end-to-end tests of the front end. What it
// serves and which handshakes it takes, its handlers decide; they all run on the server's one
// thread.
class LoopbackServer {
 public:
  explicit LoopbackServer(LoopbackHandlers handlers);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on a port the system picks and starts the server's thread; the error text when it
  // cannot listen.
  std::string start();
  std::uint16_t port() const;

  // Any thread: sends `text` to the connection when it is still open.
  void send(std::uint64_t connection, std::string text);
  // Any thread: runs `job` on the server's thread.
  void post(std::function<void()> job);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::app
