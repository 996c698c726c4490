#include "platform/https_client/https_client.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/https_client/response_headers.h"

namespace qm::platform {

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_bare_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The path as a URL carries it: printable ASCII stays, everything else is percent-encoded.
std::optional<std::string> url_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpsBodySink* sink = nullptr;
  std::atomic<bool>* cancelled = nullptr;
  HttpsHead head;
  bool stopped = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  take_response_header(transfer.head, std::string_view(data, size * count));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.head.status = status;
  const ByteView chunk(reinterpret_cast<const std::uint8_t*>(data), size * count);
  if ((*transfer.sink)(transfer.head, chunk)) return size * count;
  transfer.stopped = true;
  return CURL_WRITEFUNC_ERROR;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct HttpsClient::Options {
  HttpsClientOptions options;
};

HttpsClient::HttpsClient(HttpsClientOptions options)
    : options_(std::make_unique<const Options>(Options{std::move(options)})),
      cancelled_(std::make_shared<std::atomic<bool>>(false)) {
  init_curl_once();
}

HttpsClient::~HttpsClient() = default;

void HttpsClient::cancel_all() { cancelled_->store(true); }

std::expected<HttpsHead, HttpsError> HttpsClient::get(std::string_view host, std::string_view path,
                                                      const HttpsBodySink& sink, std::chrono::milliseconds limit) const {
  return request(host, path, nullptr, sink, limit);
}

std::expected<HttpsHead, HttpsError> HttpsClient::post(std::string_view host, std::string_view path,
                                                       const HttpsBody& body, const HttpsBodySink& sink,
                                                       std::chrono::milliseconds limit) const {
  return request(host, path, &body, sink, limit);
}

std::expected<HttpsHead, HttpsError> HttpsClient::request(std::string_view host, std::string_view path,
                                                          const HttpsBody* body, const HttpsBodySink& sink,
                                                          std::chrono::milliseconds limit) const {
  const HttpsClientOptions& options = options_->options;
  if (!is_bare_host(host)) return std::unexpected(HttpsError{"not a host name"});
  const auto encoded = url_path(path);
  if (!encoded) return std::unexpected(HttpsError{"not an absolute path"});
  if (cancelled_->load()) return std::unexpected(HttpsError{"the program is leaving"});

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpsError{"the HTTP client could not be created"});
  Transfer transfer{curl.get(), &sink, cancelled_.get(), {}, false};
  const std::string url = "https://" + std::string(host) + *encoded;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
  curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NONE));
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                   std::max(1L, static_cast<long>((options.stall_timeout.count() + 999) / 1000)));
  std::chrono::milliseconds whole = options.total_timeout;
  if (limit.count() > 0 && (whole.count() <= 0 || limit < whole)) whole = limit;
  if (whole.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(whole.count()));
  // A request ended while its name is still being looked up does not wait for the lookup.
  curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(options.chunk_size));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::string content_type;
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->data.size()));
    content_type = "content-type: " + body->content_type;
    headers.reset(curl_slist_append(headers.release(), content_type.c_str()));
    // No "Expect: 100-continue" wait before a small body.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  }
  std::unique_ptr<curl_slist, SlistDeleter> connect_to;
  curl_blob ca{};
  if (options.test_routes) {
    for (const std::string& route : options.test_routes->connect_to)
      connect_to.reset(curl_slist_append(connect_to.release(), route.c_str()));
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
    ca.data = const_cast<char*>(options.test_routes->ca_pem.data());
    ca.len = options.test_routes->ca_pem.size();
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  }

  const CURLcode done = curl_easy_perform(c);
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && transfer.stopped)) {
    std::string text = curl_easy_strerror(done);
    if (error_text[0] != '\0') text += std::string(": ") + error_text;
    return std::unexpected(HttpsError{std::move(text)});
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  transfer.head.status = status;
  return transfer.head;
}

}  // namespace qm::platform
