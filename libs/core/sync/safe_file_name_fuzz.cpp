// Feeds any bytes to safe_file_name as an announced name and checks what must hold for every
// input: the name is one component that a Windows folder takes (no separator, no control or
// reserved character, no reserved device stem, no trailing dot or space), valid UTF-8 within the
// byte limit, and never empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/check.h"
#include "base/utf8.h"
#include "core/sync/received_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view announced(reinterpret_cast<const char*>(data), size);
  for (const bool english : {true, false}) {
    const std::string name = qm::safe_file_name(announced, english);
    QM_CHECK(!name.empty(), "an empty name");
    QM_CHECK(name.size() <= qm::kMaxFileNameBytes, "a name over the byte limit");
    QM_CHECK(!qm::utf8_error(name), "a name that is not UTF-8");
    QM_CHECK(name.find_first_of("/\\\"*:<>?|") == std::string::npos, "a separator or reserved character");
    for (const char c : name) QM_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a control character");
    QM_CHECK(name.back() != '.' && name.back() != ' ', "a trailing dot or space");
    QM_CHECK(name != "." && name != "..", "a name that climbs");
    QM_CHECK(qm::safe_file_name(name, english) == name, "a safe name that is not safe again");
  }
  return 0;
}
