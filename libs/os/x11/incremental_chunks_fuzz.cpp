// Feeds any bytes to the joining of an incremental transfer as the chunks an owner sends (each
// input byte pair a chunk's length and whether the owner's property held more) and checks what
// must hold for every input: the whole never passes its bound, and a finished transfer is
// exactly the chunks before its empty one, in order.

#include <cstddef>
#include <cstdint>

#include "base/check.h"
#include "os/x11/incremental_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qm::os::IncrementalChunks;
  if (size < 2) return 0;
  const std::size_t bound = (std::size_t{data[0]} << 8) | data[1];
  IncrementalChunks chunks(bound);
  qm::Bytes sent;
  std::size_t at = 2;
  while (at + 2 <= size) {
    const std::size_t asked = std::min<std::size_t>(data[at] * 7u, size - at - 2);
    const bool cut = (data[at + 1] & 0x80) != 0;
    const qm::ByteView chunk(data + at + 2, asked);
    at += 2 + asked;
    const auto step = chunks.add(chunk, cut);
    QM_CHECK(chunks.bytes().size() <= bound, "the whole passed its bound");
    if (step == IncrementalChunks::Step::TooLarge) return 0;
    if (step == IncrementalChunks::Step::Done) {
      QM_CHECK(chunk.empty() && chunks.bytes() == sent, "a finished transfer is not its chunks in order");
      return 0;
    }
    sent.insert(sent.end(), chunk.begin(), chunk.end());
  }
  return 0;
}
