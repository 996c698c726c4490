#include "app/shell_loopback/loopback_shell.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

// One request over a fresh connection to 127.0.0.1:`port`; the response's head (status line and
// headers), or the empty text when the server said nothing.
std::string request(std::uint16_t port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[4096];
  while (response.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return response.substr(0, response.find("\r\n\r\n"));
}

int status_of(const std::string& head) {
  if (head.size() < 12) return 0;
  return std::stoi(head.substr(9, 3));
}

class LoopbackShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LoopbackShell::start(config_);
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
  }

  std::string self() const { return fmt::format("127.0.0.1:{}", shell_->port()); }

  std::string handshake(const std::string& host, const std::string& origin, const std::string& resource) {
    std::string text = fmt::format(
        "GET {} HTTP/1.1\r\nHost: {}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n",
        resource, host);
    if (!origin.empty()) text += fmt::format("Origin: {}\r\n", origin);
    return request(shell_->port(), text + "\r\n");
  }

  const AppConfiguration config_ = build_app_context(embedded_assets());
  std::unique_ptr<LoopbackShell> shell_;
};

TEST_F(LoopbackShellTest, OnlyTheRunsOwnPagesWithItsTokenOpenTheBridge) {
  const std::string token = shell_->token();
  const std::string own = "http://" + self();
  std::string wrong_token = token;
  wrong_token.back() = wrong_token.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string host, origin, resource;
    int status;
  };
  const Case cases[] = {
      {"own page", self(), own, "/bridge?window=popup&token=" + token, 101},
      {"token first", self(), own, "/bridge?token=" + token + "&window=queue", 101},
      {"another name for this machine", fmt::format("localhost:{}", shell_->port()), own,
       "/bridge?window=popup&token=" + token, 403},
      {"a page of another origin", self(), "http://evil.example", "/bridge?window=popup&token=" + token, 403},
      {"a page without origin", self(), "null", "/bridge?window=popup&token=" + token, 403},
      {"no origin header", self(), "", "/bridge?window=popup&token=" + token, 403},
      {"wrong token", self(), own, "/bridge?window=popup&token=" + wrong_token, 403},
      {"part of the token", self(), own, "/bridge?window=popup&token=" + token.substr(0, 32), 403},
      {"no token", self(), own, "/bridge?window=popup", 403},
      {"unknown window", self(), own, "/bridge?window=main&token=" + token, 403},
      {"another path", self(), own, "/socket?window=popup&token=" + token, 403},
  };
  testing::LogCapture log;
  for (const auto& c : cases) EXPECT_EQ(status_of(handshake(c.host, c.origin, c.resource)), c.status) << c.name;
  EXPECT_TRUE(log.contains("a bridge connection was refused: host foreign, origin ours, token and window right"));
  EXPECT_FALSE(log.contains(token)) << "the token went into the log";
}

TEST_F(LoopbackShellTest, PagesAreServedUnderThePolicyOnlyAtOurOwnAddress) {
  const std::string page = request(shell_->port(), fmt::format("GET /index.html HTTP/1.1\r\nHost: {}\r\n\r\n", self()));
  EXPECT_EQ(status_of(page), 200) << page;
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos) << page;
  EXPECT_NE(page.find(fmt::format("Content-Security-Policy: {}", config_.security.page_policy)), std::string::npos) << page;

  const std::string icon = request(shell_->port(), fmt::format("GET /icon.svg HTTP/1.1\r\nHost: {}\r\n\r\n", self()));
  EXPECT_EQ(status_of(icon), 200);
  EXPECT_NE(icon.find("Content-Type: image/svg+xml"), std::string::npos) << icon;
  EXPECT_EQ(icon.find("Content-Security-Policy"), std::string::npos) << icon;

  const std::string rebound =
      request(shell_->port(), fmt::format("GET /index.html HTTP/1.1\r\nHost: quillmere.example:{}\r\n\r\n", shell_->port()));
  EXPECT_EQ(status_of(rebound), 403);
  const std::string posted =
      request(shell_->port(), fmt::format("POST /index.html HTTP/1.1\r\nHost: {}\r\nContent-Length: 0\r\n\r\n", self()));
  EXPECT_EQ(status_of(posted), 405);
}

// The head alone arrives: a server that waited for the declared body would say nothing.
TEST_F(LoopbackShellTest, RequestBodiesAreRefusedBeforeAByteOfThemIsRead) {
  const std::string bridge = "/bridge?window=popup&token=" + shell_->token();
  struct Case {
    const char* name;
    std::string head;
  };
  const Case cases[] = {
      {"a page request of another host",
       "POST /index.html HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 32000000\r\n\r\n"},
      {"a page request of our own address",
       fmt::format("POST /index.html HTTP/1.1\r\nHost: {}\r\nContent-Length: 1000000\r\n\r\n", self())},
      {"a bridge handshake with a body",
       fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nOrigin: http://{}\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\nContent-Length: 32000000\r\n\r\n",
                   bridge, self(), self())},
  };
  for (const auto& c : cases) EXPECT_EQ(status_of(request(shell_->port(), c.head)), 413) << c.name;
}

// The listening socket of the server at `port`, found among this process's descriptors.
int listener_at(std::uint16_t port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    int listening = 0;
    socklen_t flag_length = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) == 0 &&
        listening)
      return fd;
  }
  return -1;
}

// While accepting fails, the server waits longer after each failure instead of trying again at
// once, and serves again once it can. Under a flood the failure is the descriptor limit, with the
// waiting connection keeping the listener readable (it used to spin there); the sanitizers need
// descriptors of their own, so here the listener is taken out of listening instead, which fails
// every accept at once in the same way.
TEST_F(LoopbackShellTest, FailedAcceptsWaitLongerEachTimeAndTheServerRecovers) {
  const int listener = listener_at(shell_->port());
  ASSERT_GE(listener, 0);
  testing::LogCapture log;
  ASSERT_EQ(::shutdown(listener, SHUT_RD), 0);
  auto wait_for = [&](const std::string& fragment) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.contains(fragment) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return log.contains(fragment);
  };
  EXPECT_TRUE(wait_for("the loopback server cannot accept a connection (Invalid argument); it tries again in 10 ms"));
  EXPECT_TRUE(wait_for("it tries again in 20 ms"));
  EXPECT_TRUE(wait_for("it tries again in 40 ms")) << "no longer waits between the failed accepts";

  // Listening again, the socket has a port of its own; the server still answers to its address.
  ASSERT_EQ(::listen(listener, 16), 0);
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  const std::string page =
      request(ntohs(addr.sin_port), fmt::format("GET /index.html HTTP/1.1\r\nHost: {}\r\n\r\n", self()));
  EXPECT_EQ(status_of(page), 200) << page;
}

TEST_F(LoopbackShellTest, EachRunHasATokenOfItsOwn) {
  auto other = LoopbackShell::start(config_);
  ASSERT_TRUE(other);
  EXPECT_EQ(shell_->token().size(), 64u);
  EXPECT_EQ(shell_->token().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(shell_->token(), (*other)->token());
  EXPECT_NE(shell_->port(), (*other)->port());
  EXPECT_EQ(shell_->page_address("notice"),
            fmt::format("http://127.0.0.1:{}/index.html?window=notice#token={}", shell_->port(), shell_->token()));
}

}  // namespace
}  // namespace qm::app
