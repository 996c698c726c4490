#include "platform/quic_transport/relay_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "base/log.h"
#include "platform/quic_transport/relay_protocol.h"

namespace qm::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLogTarget = "quillmere_sync_lan::node";
constexpr std::size_t kQueueLimit = 512;
constexpr std::chrono::milliseconds kStepLimit{10'000};
constexpr std::chrono::milliseconds kFirstPause{250};
constexpr std::chrono::milliseconds kLongestPause{5'000};
constexpr std::size_t kWriteChunk = 16'384;
constexpr std::chrono::milliseconds kJoinLimit{1'000};

// GnuTLS writes with plain send(): a relay that hung up would end the process with SIGPIPE.
ssize_t push_without_signal(gnutls_transport_ptr_t fd, const void* data, std::size_t length) {
  return ::send(static_cast<int>(reinterpret_cast<std::intptr_t>(fd)), data, length, MSG_NOSIGNAL);
}

bool is_ip_literal(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

struct RelayLink::State {
  RelayLinkOptions options;
  int wake = -1;
  std::atomic<bool> stopped{false};
  std::atomic<bool> failing{false};
  std::mutex lock;
  std::deque<std::vector<std::uint8_t>> queue;  // encoded Send frames
  std::condition_variable ended;
  bool finished = false;

  ~State() {
    sodium_memzero(options.secret.data(), options.secret.size());
    if (wake >= 0) ::close(wake);
  }

  void poke() const {
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof(one));
  }

  void drain_wake() const {
    std::uint64_t count = 0;
    (void)!::read(wake, &count, sizeof(count));
  }

  // Waits for `fd` to be ready for `events` or the link to be woken; false once stopped or past
  // `deadline`.
  bool wait_for(int fd, short events, Clock::time_point deadline) const {
    while (!stopped) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      std::array<pollfd, 2> fds{{{fd, events, 0}, {wake, POLLIN, 0}}};
      const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 1000)));
      if (n < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) drain_wake();
      if (fds[0].revents & (events | POLLERR | POLLHUP)) return true;
    }
    return false;
  }

  // Sleeps `pause` or until stopped.
  void rest(std::chrono::milliseconds pause) const {
    const auto until = Clock::now() + pause;
    while (!stopped && Clock::now() < until) {
      pollfd fd{wake, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left, 1))) > 0) drain_wake();
    }
  }

  int connect_tcp(const relay::RelayHost& host) const {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto port = std::to_string(host.port);
    if (::getaddrinfo(host.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
    int fd = -1;
    for (auto* at = found; at && fd < 0 && !stopped; at = at->ai_next) {
      fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        fd = -1;
        continue;
      }
      int error = 0;
      socklen_t length = sizeof(error);
      if (!wait_for(fd, POLLOUT, Clock::now() + kStepLimit) ||
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
      const int on = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    return fd;
  }

  void run() {
    const auto host = relay::relay_host_of(options.url);
    if (!host) {
      log::get(kLogTarget).debug("relay {}: not an https relay", options.url);
      failing = true;
      return;
    }
    auto pause = kFirstPause;
    while (!stopped) {
      const auto began = Clock::now();
      if (auto failure = serve(*host)) {
        log::get(kLogTarget).debug("relay {}: {}", options.url, *failure);
        failing = true;
      }
      // A link that held a while starts its pauses again from the shortest.
      if (Clock::now() - began > kLongestPause) pause = kFirstPause;
      rest(pause);
      pause = std::min(pause * 2, kLongestPause);
    }
  }

  // One link to the relay, until it fails or the link is stopped: why it ended, none when stopped.
  std::optional<std::string> serve(const relay::RelayHost& host) {
    const int fd = connect_tcp(host);
    if (fd < 0) return stopped ? std::nullopt : std::optional<std::string>("the relay cannot be reached");
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_session_t session = nullptr;
    auto failure = [&]() -> std::optional<std::string> {
      gnutls_certificate_allocate_credentials(&credentials);
      if (gnutls_certificate_set_x509_system_trust(credentials) < 0 && options.trust_file.empty())
        return "no trusted certificates";
      if (!options.trust_file.empty() &&
          gnutls_certificate_set_x509_trust_file(credentials, options.trust_file.c_str(), GNUTLS_X509_FMT_PEM) <= 0)
        return "the trusted certificate does not read";
      if (gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK) < 0) return "no TLS session";
      gnutls_set_default_priority(session);
      gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
      if (!is_ip_literal(host.host))
        gnutls_server_name_set(session, GNUTLS_NAME_DNS, host.host.data(), host.host.size());
      gnutls_session_set_verify_cert(session, host.host.c_str(), 0);
      gnutls_transport_set_int(session, fd);
      gnutls_transport_set_push_function(session, push_without_signal);
      return talk(session, fd);
    }();
    if (session) {
      gnutls_bye(session, GNUTLS_SHUT_WR);
      gnutls_deinit(session);
    }
    if (credentials) gnutls_certificate_free_credentials(credentials);
    ::close(fd);
    return stopped ? std::nullopt : failure;
  }

  std::optional<std::string> talk(gnutls_session_t session, int fd) {
    const auto deadline = Clock::now() + kStepLimit;
    for (;;) {
      const int rv = gnutls_handshake(session);
      if (rv == GNUTLS_E_SUCCESS) break;
      if (gnutls_error_is_fatal(rv)) return std::string("TLS: ") + gnutls_strerror(rv);
      const short events = gnutls_record_get_direction(session) ? POLLOUT : POLLIN;
      if (!wait_for(fd, events, deadline)) return stopped ? std::nullopt : std::optional<std::string>("TLS: timed out");
    }
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    bool resume_write = false;  // a record write that said "again" is finished before the next
    bool welcomed = false;
    std::array<std::uint8_t, 16'384> buffer{};
    for (;;) {
      // A stopped link still writes what was queued before (the endpoint's closing packets) as
      // far as the socket takes it without waiting.
      const bool ending = stopped;
      // Reads what has come.
      for (;;) {
        const auto n = gnutls_record_recv(session, buffer.data(), buffer.size());
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) break;
        if (n == 0) return "the relay ended the link";
        if (n < 0) {
          if (!gnutls_error_is_fatal(static_cast<int>(n))) continue;
          return std::string("TLS: ") + gnutls_strerror(static_cast<int>(n));
        }
        in.insert(in.end(), buffer.begin(), buffer.begin() + n);
      }
      for (;;) {
        auto frame = relay::take_frame(in);
        if (!frame) return frame.error();
        if (!*frame) break;
        if (auto refused = on_frame(**frame, out, welcomed)) return refused;
      }
      if (!welcomed && Clock::now() > deadline) return "the relay did not take the hello";
      if (welcomed && !resume_write && out.empty()) {
        std::lock_guard guard(lock);
        while (!queue.empty() && out.size() < 4 * kWriteChunk) {
          out.insert(out.end(), queue.front().begin(), queue.front().end());
          queue.pop_front();
        }
      }
      // Writes what it can.
      while (resume_write || !out.empty()) {
        const auto n = resume_write ? gnutls_record_send(session, nullptr, 0)
                                    : gnutls_record_send(session, out.data(), std::min(out.size(), kWriteChunk));
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
          resume_write = true;
          break;
        }
        resume_write = false;
        if (n < 0) return std::string("TLS: ") + gnutls_strerror(static_cast<int>(n));
        out.erase(out.begin(), out.begin() + n);
        if (ending && out.empty()) {
          std::lock_guard guard(lock);
          while (!queue.empty() && out.size() < 4 * kWriteChunk) {
            out.insert(out.end(), queue.front().begin(), queue.front().end());
            queue.pop_front();
          }
        }
      }
      if (ending) return std::nullopt;
      if (gnutls_record_check_pending(session) > 0) continue;
      bool queued = false;
      if (welcomed && out.empty() && !resume_write) {
        std::lock_guard guard(lock);
        queued = !queue.empty();
      }
      if (queued) continue;
      const short events = static_cast<short>(POLLIN | ((resume_write || !out.empty()) ? POLLOUT : 0));
      std::array<pollfd, 2> fds{{{fd, events, 0}, {wake, POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) return "the link's poll failed";
      if (fds[1].revents & POLLIN) drain_wake();
    }
  }

  std::optional<std::string> on_frame(const relay::Frame& frame, std::vector<std::uint8_t>& out, bool& welcomed) {
    switch (frame.type) {
      case relay::FrameType::Challenge: {
        if (welcomed || frame.payload.size() != relay::kNonceSize) return "the relay's nonce is malformed";
        relay::Nonce nonce{};
        std::copy(frame.payload.begin(), frame.payload.end(), nonce.begin());
        const auto id = sync_lan::endpoint_id_of_secret(options.secret);
        const auto signature = relay::sign_nonce(options.secret, nonce);
        relay::append_frame(out, relay::FrameType::Hello, id.key, signature);
        return std::nullopt;
      }
      case relay::FrameType::Welcome:
        welcomed = true;
        failing = false;
        return std::nullopt;
      case relay::FrameType::Deliver: {
        // A datagram before the welcome, or one too short to name its sender, is dropped.
        const auto datagram = relay::addressed(frame.payload);
        if (welcomed && datagram && !stopped && options.on_datagram) options.on_datagram(datagram->id, datagram->datagram);
        return std::nullopt;
      }
      default:
        return "the relay sent a frame only an endpoint sends";
    }
  }
};

RelayLink::RelayLink(RelayLinkOptions options) : url_(options.url), state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([state = state_] {
    state->run();
    std::lock_guard guard(state->lock);
    state->finished = true;
    state->ended.notify_all();
  });
}

// A thread stuck in a name lookup (which nothing interrupts) is left to end by itself: it holds
// its own state and nothing of the endpoint's.
RelayLink::~RelayLink() {
  stop();
  bool finished = false;
  if (thread_.get_id() != std::this_thread::get_id()) {
    std::unique_lock guard(state_->lock);
    finished = state_->ended.wait_for(guard, kJoinLimit, [this] { return state_->finished; });
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void RelayLink::send(const sync_lan::EndpointId& to, std::span<const std::uint8_t> datagram) {
  std::vector<std::uint8_t> frame;
  if (!relay::append_frame(frame, relay::FrameType::Send, to.key, datagram)) return;
  {
    std::lock_guard guard(state_->lock);
    if (state_->queue.size() >= kQueueLimit) return;
    state_->queue.push_back(std::move(frame));
  }
  state_->poke();
}

bool RelayLink::failing() const { return state_->failing; }

void RelayLink::stop() {
  state_->stopped = true;
  state_->poke();
}

}  // namespace qm::platform
