#include "tests/sync_relay/testing/relay/test_relay.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "platform/quic_transport/relay_protocol.h"

namespace qm::testing {

namespace relay = platform::relay;
using sync_lan::EndpointId;

namespace {

std::string tls_error(const char* what, int code) { return fmt::format("{}: {}", what, gnutls_strerror(code)); }

// GnuTLS writes with plain send(): an endpoint that hung up would end the relay with SIGPIPE.
ssize_t push_without_signal(gnutls_transport_ptr_t fd, const void* data, std::size_t length) {
  return ::send(static_cast<int>(reinterpret_cast<std::intptr_t>(fd)), data, length, MSG_NOSIGNAL);
}

struct Client {
  int fd = -1;
  gnutls_session_t session = nullptr;
  std::mutex send_lock;
  std::optional<EndpointId> id;
  std::thread thread;
  std::atomic<bool> done{false};

  ~Client() {
    if (session) gnutls_deinit(session);
    if (fd >= 0) ::close(fd);
  }

  bool send(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard guard(send_lock);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto n = gnutls_record_send(session, bytes.data() + at, bytes.size() - at);
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
      if (n < 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
};

}  // namespace

struct TestRelay::State {
  int listener = -1;
  std::uint16_t port = 0;
  gnutls_certificate_credentials_t credentials = nullptr;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::function<void(const EndpointId&)> on_hello;

  std::mutex lock;
  std::condition_variable changed;
  std::list<std::shared_ptr<Client>> clients;
  std::map<EndpointId, std::shared_ptr<Client>> by_id;
  std::uint64_t forwarded = 0;
  bool replaying = false;
  std::optional<std::pair<EndpointId, EndpointId>> misdirecting;
  std::optional<std::pair<EndpointId, EndpointId>> impersonating;
  std::vector<std::uint8_t> previous;  // the frame delivered last, for replays
  std::shared_ptr<Client> previous_to;

  ~State() {
    if (credentials) gnutls_certificate_free_credentials(credentials);
    if (listener >= 0) ::close(listener);
  }

  void accept_loop() {
    while (!stopping) {
      pollfd fd{listener, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) continue;
      const int on = 1;
      (void)::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      auto client = std::make_shared<Client>();
      client->fd = accepted;
      std::lock_guard guard(lock);
      // Links that ended are let go as new ones come.
      std::erase_if(clients, [](const std::shared_ptr<Client>& c) {
        if (!c->done) return false;
        c->thread.join();
        return true;
      });
      clients.push_back(client);
      client->thread = std::thread([this, client] {
        serve(*client);
        unregister(client);
        client->done = true;
      });
    }
  }

  void unregister(const std::shared_ptr<Client>& client) {
    std::lock_guard guard(lock);
    if (client->id) {
      auto found = by_id.find(*client->id);
      if (found != by_id.end() && found->second == client) by_id.erase(found);
    }
    if (previous_to == client) previous_to.reset();
    changed.notify_all();
  }

  void serve(Client& client) {
    timeval limit{10, 0};
    (void)::setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (gnutls_init(&client.session, GNUTLS_SERVER) < 0) return;
    gnutls_set_default_priority(client.session);
    gnutls_credentials_set(client.session, GNUTLS_CRD_CERTIFICATE, credentials);
    gnutls_transport_set_int(client.session, client.fd);
    gnutls_transport_set_push_function(client.session, push_without_signal);
    int rv = 0;
    do {
      rv = gnutls_handshake(client.session);
    } while (rv < 0 && !gnutls_error_is_fatal(rv) && !stopping);
    if (rv < 0) return;
    relay::Nonce nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    std::vector<std::uint8_t> challenge;
    relay::append_frame(challenge, relay::FrameType::Challenge, nonce);
    if (!client.send(challenge)) return;
    std::vector<std::uint8_t> in;
    std::array<std::uint8_t, 16'384> buffer{};
    bool welcomed = false;
    while (!stopping) {
      const auto n = gnutls_record_recv(client.session, buffer.data(), buffer.size());
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
        // A silent link before its hello is ended; a welcomed one may be quiet.
        if (!welcomed) return;
        continue;
      }
      if (n <= 0) return;
      in.insert(in.end(), buffer.begin(), buffer.begin() + n);
      for (;;) {
        auto frame = relay::take_frame(in);
        if (!frame || !*frame) {
          if (!frame) return;
          break;
        }
        if (!welcomed) {
          if ((*frame)->type != relay::FrameType::Hello || !take_hello(client, **frame, nonce)) return;
          welcomed = true;
          continue;
        }
        if ((*frame)->type != relay::FrameType::Send) return;
        forward(client, (*frame)->payload);
      }
    }
  }

  bool take_hello(Client& client, const relay::Frame& hello, const relay::Nonce& nonce) {
    if (hello.payload.size() != relay::kIdSize + relay::kSignatureSize) return false;
    EndpointId id;
    std::copy_n(hello.payload.begin(), relay::kIdSize, id.key.begin());
    if (!relay::signature_holds(id, nonce, std::span(hello.payload).subspan(relay::kIdSize))) return false;
    std::vector<std::uint8_t> welcome;
    relay::append_frame(welcome, relay::FrameType::Welcome, {});
    if (!client.send(welcome)) return false;
    {
      std::lock_guard guard(lock);
      client.id = id;
      for (auto& held : clients)
        if (held.get() == &client) by_id[id] = held;
      changed.notify_all();
    }
    if (on_hello) on_hello(id);
    return true;
  }

  void forward(const Client& from, const std::vector<std::uint8_t>& payload) {
    const auto addressed = relay::addressed(payload);
    if (!addressed || !from.id) return;
    std::shared_ptr<Client> to;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> again;
    std::shared_ptr<Client> again_to;
    int copies = 1;
    {
      std::lock_guard guard(lock);
      auto target = addressed->id;
      auto sender = *from.id;
      if (misdirecting && misdirecting->first == target) target = misdirecting->second;
      if (impersonating && impersonating->first == target) target = impersonating->second;
      if (impersonating && impersonating->second == sender) sender = impersonating->first;
      auto found = by_id.find(target);
      if (found == by_id.end()) return;
      to = found->second;
      relay::append_frame(frame, relay::FrameType::Deliver, sender.key, addressed->datagram);
      ++forwarded;
      if (replaying) {
        copies = 2;
        again = previous;
        again_to = previous_to;
      }
      previous = frame;
      previous_to = to;
    }
    for (int i = 0; i < copies; ++i) (void)to->send(frame);
    if (again_to && !again.empty()) (void)again_to->send(again);
  }
};

std::expected<std::unique_ptr<TestRelay>, std::string> TestRelay::start(
    const std::string& certificate_file, std::uint16_t port, std::function<void(const EndpointId&)> on_hello) {
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto state = std::make_shared<State>();
  state->on_hello = std::move(on_hello);
  // A certificate for 127.0.0.1, of a key made now.
  gnutls_x509_privkey_t key = nullptr;
  gnutls_x509_crt_t cert = nullptr;
  gnutls_x509_privkey_init(&key);
  gnutls_x509_crt_init(&cert);
  auto made = [&]() -> std::expected<void, std::string> {
    int rv = gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    if (rv < 0) return std::unexpected(tls_error("the key could not be made", rv));
    std::array<std::uint8_t, 16> serial{};
    randombytes_buf(serial.data(), serial.size());
    serial[0] &= 0x7f;
    const std::time_t now = std::time(nullptr);
    const std::array<std::uint8_t, 4> loopback{127, 0, 0, 1};
    const std::string name = "quillmere test relay";
    rv = gnutls_x509_crt_set_version(cert, 3);
    if (rv >= 0) rv = gnutls_x509_crt_set_serial(cert, serial.data(), serial.size());
    if (rv >= 0) rv = gnutls_x509_crt_set_activation_time(cert, now - 3600);
    if (rv >= 0) rv = gnutls_x509_crt_set_expiration_time(cert, now + 7 * 24 * 3600);
    if (rv >= 0)
      rv = gnutls_x509_crt_set_dn_by_oid(cert, GNUTLS_OID_X520_COMMON_NAME, 0, name.data(),
                                         static_cast<unsigned>(name.size()));
    if (rv >= 0)
      rv = gnutls_x509_crt_set_subject_alt_name(cert, GNUTLS_SAN_IPADDRESS, loopback.data(), loopback.size(),
                                                GNUTLS_FSAN_SET);
    if (rv >= 0) rv = gnutls_x509_crt_set_key(cert, key);
    if (rv >= 0) rv = gnutls_x509_crt_set_basic_constraints(cert, 1, -1);
    if (rv >= 0) rv = gnutls_x509_crt_sign2(cert, cert, key, GNUTLS_DIG_SHA256, 0);
    if (rv < 0) return std::unexpected(tls_error("the certificate could not be made", rv));
    gnutls_datum_t pem{};
    rv = gnutls_x509_crt_export2(cert, GNUTLS_X509_FMT_PEM, &pem);
    if (rv < 0) return std::unexpected(tls_error("the certificate could not be written", rv));
    const auto written =
        write_file_atomic(certificate_file, std::string_view(reinterpret_cast<const char*>(pem.data), pem.size));
    gnutls_free(pem.data);
    if (!written) return std::unexpected("the certificate file could not be written: " + written.error().message());
    gnutls_certificate_allocate_credentials(&state->credentials);
    rv = gnutls_certificate_set_x509_key(state->credentials, &cert, 1, key);
    if (rv < 0) return std::unexpected(tls_error("the certificate could not be set", rv));
    return {};
  }();
  gnutls_x509_crt_deinit(cert);
  gnutls_x509_privkey_deinit(key);
  if (!made) return std::unexpected(made.error());

  state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  (void)::setsockopt(state->listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (state->listener < 0 || ::bind(state->listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(state->listener, 64) != 0 ||
      ::getsockname(state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::unexpected(fmt::format("the relay cannot listen on 127.0.0.1:{}: {}", port, std::strerror(errno)));
  state->port = ntohs(address.sin_port);
  state->acceptor = std::thread([raw = state.get()] { raw->accept_loop(); });
  return std::unique_ptr<TestRelay>(new TestRelay(std::move(state)));
}

TestRelay::~TestRelay() {
  state_->stopping = true;
  state_->acceptor.join();
  std::list<std::shared_ptr<Client>> clients;
  {
    std::lock_guard guard(state_->lock);
    clients = state_->clients;
    for (auto& client : clients) ::shutdown(client->fd, SHUT_RDWR);
  }
  for (auto& client : clients)
    if (client->thread.joinable()) client->thread.join();
  std::lock_guard guard(state_->lock);
  state_->clients.clear();
  state_->by_id.clear();
  state_->previous_to.reset();
}

std::uint16_t TestRelay::port() const { return state_->port; }
std::string TestRelay::url() const { return fmt::format("https://127.0.0.1:{}/", state_->port); }

bool TestRelay::wait_for_endpoint(const EndpointId& id, std::chrono::milliseconds limit) {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, limit, [&] { return state_->by_id.contains(id); });
}

std::uint64_t TestRelay::forwarded() const {
  std::lock_guard guard(state_->lock);
  return state_->forwarded;
}

void TestRelay::set_replaying(bool replaying) {
  std::lock_guard guard(state_->lock);
  state_->replaying = replaying;
}

void TestRelay::set_misdirecting(std::optional<std::pair<EndpointId, EndpointId>> from_to) {
  std::lock_guard guard(state_->lock);
  state_->misdirecting = from_to;
}

void TestRelay::set_impersonating(std::optional<std::pair<EndpointId, EndpointId>> named_actual) {
  std::lock_guard guard(state_->lock);
  state_->impersonating = named_actual;
}

}  // namespace qm::testing
