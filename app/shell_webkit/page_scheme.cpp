#include "app/shell_webkit/page_scheme.h"

#include <string>

#include <webkit2/webkit2.h>

#include "app/assets/served_file.h"
#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kSchemeLogTarget = "quillmere_lib::shell";

struct PageSource {
  const AssetTable& assets;
  std::string_view policy;
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const PageSource*>(data);
  // The scheme is the program's own origin and nothing else: another host of it is not a page.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_own_origin(uri)) {
    log::get(kSchemeLogTarget).warn("a request for another host of the program's scheme was refused");
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not one of the program's pages");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = serve_asset(source.assets, path ? path : "/", source.policy);
  if (!file) {
    log::get(kSchemeLogTarget).error("the page file {} could not be served: {}", path ? path : "/", file.error());
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = file->body.size();
  auto* body = new Bytes(std::move(file->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size, [](gpointer b) { delete static_cast<Bytes*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, std::string(file->content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (file->policy) soup_message_headers_append(headers, "Content-Security-Policy", std::string(*file->policy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::string page_address(std::string_view page) { return std::string(kPageOrigin) + "/" + std::string(page); }

bool is_own_origin(std::string_view address) {
  if (!address.starts_with(kPageOrigin)) return false;
  const std::string_view rest = address.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets, std::string_view policy) {
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), answer,
                                         new PageSource{assets, policy},
                                         [](gpointer s) { delete static_cast<PageSource*>(s); });
}

}  // namespace qm::app
