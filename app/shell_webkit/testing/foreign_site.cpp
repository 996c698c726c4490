#include "app/shell_webkit/testing/foreign_site.h"

#include <algorithm>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::testing {

namespace {

constexpr std::string_view kPage = R"(<!doctype html><html><body><script>
window.__quillmereReceive = function () { fetch('/answered'); };
var post = function (m) { window.webkit.messageHandlers.quillmere.postMessage(JSON.stringify(m)); };
post({kind: 'invoke', id: 1, command: 'plugin:event|listen', args: {event: 'page-test:event'}});
post({kind: 'invoke', id: 2, command: 'page_test_ping', args: {window: 'popup'}});
post({kind: 'invoke', id: 3, command: 'plugin:app|version', args: {}});
fetch('/posted');
</script></body></html>)";

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

ForeignSite::ForeignSite() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ForeignSite::~ForeignSite() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string ForeignSite::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> ForeignSite::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool ForeignSite::asked_for(const std::string& path) const {
  auto r = requests();
  return std::ranges::find(r, path) != r.end();
}

void ForeignSite::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void ForeignSite::answer(int connection) {
  std::string request;
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{connection, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
  }
  const std::string_view body = path == "/" ? kPage : std::string_view();
  send_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n");
  send_all(connection, body);
}

}  // namespace qm::testing
