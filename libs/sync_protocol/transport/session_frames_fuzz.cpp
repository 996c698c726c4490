// Feeds any bytes to a session's reader as the frames another device sends: each frame is
// either sealed by the other side's own cipher from the input's plaintext (a chunk marker and a
// piece of text, so the reader gets past decryption to the chunks and the messages) or taken as
// it is. Checks what must hold for every input: nothing crashes; the text waiting for more chunks
// never passes the message limit; a message read is one that writes and reads back the same; and
// a broken session stays broken, reading nothing more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/check.h"
#include "sync_protocol/messages/message.h"
#include "sync_protocol/noise/noise_primitives.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/noise/cipher_state.h"
#include "sync_protocol/transport/message_transport.h"

namespace {

using namespace qm;
using namespace qm::sync_protocol;

// A fresh pair of sessions, the other device's sealing under the key ours opens with: what a
// handshake leaves, without its cost on every input.
struct Pair {
  Session theirs;
  Session ours;
};

Pair open_pair() {
  noise::Key key{};
  key.fill(0x5A);
  Pair pair;
  (void)pair.theirs.send.initialize_key(key);
  (void)pair.ours.receive.initialize_key(key);
  return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pair pair = open_pair();
  ByteView rest(data, size);
  while (rest.size() >= 3) {
    const bool sealed = (rest[0] & 1) == 0;
    const std::size_t length = std::min<std::size_t>(rest.size() - 3, (std::size_t{rest[1]} << 8) | rest[2]);
    const ByteView body = rest.subspan(3, length);
    rest = rest.subspan(3 + length);
    Bytes frame;
    if (sealed && body.size() + noise::kTagBytes <= noise::kMaxMessageBytes) {
      frame.resize(body.size() + noise::kTagBytes);
      if (!pair.theirs.send.encrypt_with_ad({}, body, frame.data())) return 0;
    } else {
      frame.assign(body.begin(), body.end());
    }
    const bool was_broken = pair.ours.broken;
    const auto read = read_message(pair.ours, frame);
    QM_CHECK(pair.ours.pending.size() <= kMaxMessageBytes, "the waiting text passed the message limit");
    if (was_broken) QM_CHECK(!read && pair.ours.broken, "a broken session read on");
    if (!read) continue;
    if (const auto* message = std::get_if<sync::Message>(&*read)) {
      const std::string written = sync::encode_message(*message);
      const auto again = sync::decode_message(written);
      QM_CHECK(again && *again == *message, "a message read does not write and read back the same");
    }
  }
  return 0;
}
