// Feeds any bytes to the DNS message reader: nothing crashes or loops, and a message it reads is
// written in a form that reads back as the same message.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/check.h"
#include "sync_lan/discovery/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace d = qm::sync_lan::discovery;
  const auto message = d::read_dns_message(std::span(data, size));
  if (!message) return 0;
  const auto written = d::write_dns_message(*message);
  if (written.size() > d::kMaxDnsMessage) return 0;
  const auto again = d::read_dns_message(written);
  QM_CHECK(again.has_value(), "a message that was read was written in a form that does not read");
  QM_CHECK(*again == *message, "a message written and read again changed");
  return 0;
}
