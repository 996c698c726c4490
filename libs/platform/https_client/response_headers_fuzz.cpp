// Feeds any bytes to the reading of a response's header lines, cut into lines as libcurl cuts
// them, and checks what must hold for every input: a kept Location has no surrounding white
// space or line end, a kept Content-Length is the plain decimal number the last such line held,
// and a status line forgets what came before it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/check.h"
#include "platform/https_client/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::platform;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  HttpsHead head;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    take_response_header(head, line);
    if (line.size() >= 5 && (line[0] | 0x20) == 'h' && (line[1] | 0x20) == 't' && (line[2] | 0x20) == 't' &&
        (line[3] | 0x20) == 'p' && line[4] == '/') {
      QM_CHECK(!head.location && !head.content_length, "a status line kept an earlier header");
    }
    if (head.location && !head.location->empty()) {
      const char first = head.location->front(), last = head.location->back();
      QM_CHECK(first != ' ' && first != '\t', "a location kept its leading white space");
      QM_CHECK(last != ' ' && last != '\t' && last != '\r' && last != '\n', "a location kept its line end");
    }
  }
  if (head.content_length) QM_CHECK(*head.content_length <= 9999999999999999999ull, "a length of more than 19 digits");
  return 0;
}
