// Feeds any bytes to the readers of an export file: its header, as a file picked by mistake or
// made to harm would give it, and the bundle inside, as a file made with the right password but
// by another program would give it. Nothing crashes, and a bundle that is read is written in one
// form that reads back to that same form.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "base/check.h"
#include "core/bundle/bundle_json.h"
#include "core/bundle/export_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::ByteView bytes(data, size);
  (void)qm::read_export_header(bytes);
  const auto bundle = qm::export_bundle_read(bytes);
  if (!bundle) return 0;
  std::string written;
  qm::write_bundle_json(*bundle, written);
  const auto again = qm::export_bundle_read(qm::ByteView(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  QM_CHECK(again.has_value(), "a bundle that was read was written in a form that does not read");
  std::string rewritten;
  qm::write_bundle_json(*again, rewritten);
  QM_CHECK(rewritten == written, "a bundle written and read again is written otherwise");
  return 0;
}
