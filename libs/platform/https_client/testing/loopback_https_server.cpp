#include "platform/https_client/testing/loopback_https_server.h"

#include <algorithm>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/ascii.h"

namespace qm::platform::testing {

namespace {

using asio::ip::tcp;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "X509V3_EXT_conf_nid");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, long serial) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

bool SeenRequest::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equals_ascii_ci(key, name)) return true;
  return false;
}

struct LoopbackHttpsServer::State {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::string ca_pem;
  std::vector<std::string> names;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  ServedHandler handler;
  std::vector<SeenRequest> requests;
  std::thread thread;

  void serve(tcp::socket socket);
};

void LoopbackHttpsServer::State::serve(tcp::socket socket) {
  asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
  asio::error_code error;
  stream.handshake(asio::ssl::stream_base::server, error);
  if (error) return;
  std::string head;
  asio::read_until(stream, asio::dynamic_buffer(head, 65'536), "\r\n\r\n", error);
  if (error) return;

  SeenRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const std::size_t space = first.find(' ');
  const std::size_t second = first.find(' ', space + 1);
  request.method = first.substr(0, space);
  request.path = first.substr(space + 1, second - space - 1);
  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    const std::string line = head.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers.emplace_back(ascii_lower(line.substr(0, colon)), value);
      if (request.headers.back().first == "host") request.host = value;
    }
    at = end + 2;
  }
  // The body's first bytes may have come with the head.
  const std::size_t head_end = head.find("\r\n\r\n") + 4;
  request.body = head.substr(head_end);
  for (const auto& [name, value] : request.headers) {
    if (name != "content-length") continue;
    const std::size_t length = std::min<std::size_t>(std::stoul(value), 1 << 20);
    if (request.body.size() < length) {
      std::string rest(length - request.body.size(), '\0');
      asio::read(stream, asio::buffer(rest), error);
      if (error) return;
      request.body += rest;
    }
  }
  ServedHandler serve_with;
  {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    serve_with = handler;
  }
  ServedReply reply = serve_with ? serve_with(request) : ServedReply{404, {}, "", ServedReply::Body::kWhole};

  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  for (const auto& [key, value] : reply.headers) out += key + ": " + value + "\r\n";
  if (reply.mode == ServedReply::Body::kWhole) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (reply.mode == ServedReply::Body::kLyingLength || reply.mode == ServedReply::Body::kStalled)
    out += "Content-Length: " + std::to_string(reply.body.size() + 100'000) + "\r\n";
  if (reply.mode == ServedReply::Body::kDripped) out += "Content-Length: 1048576\r\n";
  out += "Connection: close\r\n\r\n";
  asio::write(stream, asio::buffer(out), error);
  if (error) return;
  if (reply.mode == ServedReply::Body::kDripped) {
    const std::string body = reply.body.size() < 2 ? std::string(1'024, 'x') : reply.body;
    constexpr int kDrips = 600;
    for (int drip = 0; drip < kDrips && !error && !stopping; ++drip) {
      asio::write(stream, asio::buffer(body.data() + (2 * drip) % (body.size() - 1), 2), error);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return;
  }
  if (reply.mode == ServedReply::Body::kEndless) {
    const std::string chunk = reply.body.empty() ? std::string(16'384, 'x') : reply.body;
    for (std::size_t sent = 0; sent < 8u << 20 && !error; sent += chunk.size()) asio::write(stream, asio::buffer(chunk), error);
  } else {
    asio::write(stream, asio::buffer(reply.body), error);
  }
  if (reply.mode == ServedReply::Body::kStalled) {
    // Holds the connection open, sending nothing, until the client gives up and closes it.
    char byte = 0;
    asio::read(stream, asio::buffer(&byte, 1), error);
    return;
  }
  stream.shutdown(error);
}

LoopbackHttpsServer::LoopbackHttpsServer(std::vector<std::string> names) : state_(std::make_shared<State>()) {
  state_->names = std::move(names);
  Key ca_key(EVP_EC_gen("P-256"));
  Key key(EVP_EC_gen("P-256"));
  check(ca_key && key, "EVP_EC_gen");
  Cert ca = make_cert(ca_key.get(), "Quillmere test authority", nullptr, 1);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "X509_sign");
  Cert cert = make_cert(key.get(), state_->names.empty() ? "localhost" : state_->names.front(), ca.get(), 2);
  std::string alt;
  for (const std::string& name : state_->names) alt += (alt.empty() ? "DNS:" : ",DNS:") + name;
  if (!alt.empty()) add_extension(cert.get(), ca.get(), NID_subject_alt_name, alt.c_str());
  add_extension(cert.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "X509_sign");
  state_->ca_pem = pem_of(ca.get());
  const std::string cert_pem = pem_of(cert.get());
  const std::string key_pem = pem_of(key.get());
  state_->tls.use_certificate_chain(asio::buffer(cert_pem));
  state_->tls.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);

  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(loopback.protocol());
  state_->acceptor.bind(loopback);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  state_->thread = std::thread([state = state_.get()] {
    for (;;) {
      tcp::socket socket(state->io);
      asio::error_code error;
      state->acceptor.accept(socket, error);
      if (state->stopping) return;
      if (!error) state->serve(std::move(socket));
    }
  });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  state_->stopping = true;
  // Wakes the accept with a connection of its own.
  asio::io_context io;
  tcp::socket waker(io);
  asio::error_code error;
  waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->port), error);
  state_->thread.join();
}

void LoopbackHttpsServer::set_handler(ServedHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

std::uint16_t LoopbackHttpsServer::port() const { return state_->port; }
const std::string& LoopbackHttpsServer::ca_pem() const { return state_->ca_pem; }

HttpsTestRoutes LoopbackHttpsServer::routes() const {
  HttpsTestRoutes routes{state_->ca_pem, {}};
  for (const std::string& name : state_->names)
    routes.connect_to.push_back(name + ":443:127.0.0.1:" + std::to_string(state_->port));
  return routes;
}

std::vector<SeenRequest> LoopbackHttpsServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> LoopbackHttpsServer::request_lines() const {
  std::vector<std::string> lines;
  for (const SeenRequest& request : requests()) lines.push_back(request.host + " " + request.path);
  return lines;
}

}  // namespace qm::platform::testing
