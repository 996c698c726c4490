// Feeds any sequence of parts to one item's joiner, as a device could send them: nothing crashes,
// the joiner never counts more than it was given nor more than the item limit, and once it has
// finished it takes nothing more.

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/check.h"
#include "sync_protocol/parts/item_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::sync;
  PartJoiner joiner(::open("/dev/null", O_WRONLY | O_CLOEXEC), "k", 0, std::nullopt);
  std::size_t at = 0;
  std::uint64_t given = 0;
  // Each part: a flags byte (bit 0 last, bit 1 another key, bit 2 another index), an offset byte
  // (0: where the joiner stands; else that far before or after it), a length byte, then that many
  // bytes of text.
  while (at + 3 <= size) {
    const std::uint8_t flags = data[at];
    const std::uint64_t here = joiner.received();
    const std::uint64_t shift = data[at + 1] >> 1;
    const std::uint64_t offset = (data[at + 1] & 1) != 0 ? here + shift : here - std::min(here, shift);
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    const std::string text(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    const Part part{(flags & 2) != 0 ? "other" : "k", (flags & 4) != 0 ? 1u : 0u, offset, text, (flags & 1) != 0};
    auto outcome = accept_part(joiner, part);
    given += text.size();
    QM_CHECK(joiner.received() <= given, "the joiner counts more bytes than it was given");
    QM_CHECK(joiner.received() <= kItemLimit, "the joiner took an item over the limit");
    if (!outcome) return 0;  // the caller drops a transfer whose part was refused
    if (*outcome) {
      QM_CHECK(**outcome == joiner.received(), "the finished item's size is not what was received");
      auto after = accept_part(joiner, Part{"k", 0, joiner.received(), "AAAA", true});
      QM_CHECK(!after, "a joiner that ended took another part");
      return 0;
    }
  }
  return 0;
}
