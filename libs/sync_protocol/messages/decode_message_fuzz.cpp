// Feeds any bytes to the sync message reader and checks what must hold for every input: nothing
// crashes, and a message it reads is written in one form that reads back as the same message.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/check.h"
#include "sync_protocol/messages/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = qm::sync::decode_message(text);
  if (!message) return 0;
  const std::string written = qm::sync::encode_message(*message);
  const auto again = qm::sync::decode_message(written);
  QM_CHECK(again.has_value(), "a message that was read was written in a form that does not read");
  QM_CHECK(*again == *message, "a message written and read again changed");
  QM_CHECK(qm::sync::encode_message(*again) == written, "a message has two written forms");
  return 0;
}
