#include "sync_protocol/noise/session_transport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <sys/mman.h>

#include "sync_protocol/noise/session_handshake.h"

namespace qm::sync_protocol {
namespace {

using Fail = std::unexpected<SessionError>;

constexpr std::uint8_t kMoreFollow = 0;
constexpr std::uint8_t kLastChunk = 1;

// The pending text of a large message is one allocation of 32 MiB: in huge pages it fills with
// 16 page faults instead of 8,192, which cost more than decrypting it.
void advise_huge_pages(std::string& text) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + text.capacity()) & ~(kHugePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Fail fail_broken(Session& session, SessionError error) {
  break_session(session);
  return Fail(error);
}

}  // namespace

void break_session(Session& session) {
  session.broken = true;
  session.pending.clear();
  session.pending.shrink_to_fit();
  // Swapped out, since assigning an empty string keeps the room it replaces.
  std::string().swap(session.spare);
  std::string().swap(session.sending);
}

void return_message_text(Session& session, std::string text) {
  if (session.broken || text.capacity() < kMaxMessageBytes || text.size() > kKeptTextBytes) return;
  text.clear();
  session.spare = std::move(text);
}

std::expected<std::vector<Bytes>, SessionError> write_chunks(Session& session, std::string_view json) {
  if (session.broken) return Fail(SessionError::broken());
  if (json.size() > kMaxMessageBytes) return Fail(SessionError::too_large(json.size()));
  if (!session.send.has_key()) return fail_broken(session, SessionError::noise_failure(noise::NoiseError::NoKey));
  const std::size_t count = std::max<std::size_t>(1, (json.size() + kChunkDataBytes - 1) / kChunkDataBytes);
  std::vector<Bytes> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view piece = json.substr(i * kChunkDataBytes, kChunkDataBytes);
    // The chunk is laid out in its frame and sealed where it lies: no copy of the text between.
    Bytes frame(piece.size() + 1 + noise::kTagBytes);
    frame[0] = i + 1 == count ? kLastChunk : kMoreFollow;
    if (!piece.empty()) std::memcpy(frame.data() + 1, piece.data(), piece.size());
    auto done = session.send.encrypt_with_ad({}, ByteView(frame).first(piece.size() + 1), frame.data());
    if (!done) return fail_broken(session, SessionError::noise_failure(done.error()));
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::expected<ChunkOutcome, SessionError> read_chunk(Session& session, ByteView frame) {
  if (session.broken) return Fail(SessionError::broken());
  if (frame.size() < noise::kTagBytes || frame.size() > noise::kMaxMessageBytes || !session.receive.has_key()) {
    return fail_broken(session, SessionError::broken());
  }
  // A chunk after the first of a large message is opened straight into the pending text's room,
  // its marker over the text's last byte for the moment, instead of being copied there: a 32 MiB
  // message is not copied once more after its decryption.
  const std::size_t text_bytes = frame.size() - noise::kTagBytes;
  if (!session.pending.empty() && text_bytes > 0 && session.pending.size() - 1 + text_bytes <= kMaxMessageBytes &&
      session.pending.size() - 1 + text_bytes <= session.pending.capacity()) {
    const std::size_t at = session.pending.size() - 1;
    const char kept = session.pending[at];
    bool opened = false;
    session.pending.resize_and_overwrite(at + text_bytes, [&](char* data, std::size_t size) {
      opened = session.receive.decrypt_with_ad({}, frame, reinterpret_cast<std::uint8_t*>(data + at)).has_value();
      return size;
    });
    if (!opened) return fail_broken(session, SessionError::broken());
    const auto marker = static_cast<std::uint8_t>(session.pending[at]);
    session.pending[at] = kept;
    if (marker != kMoreFollow && marker != kLastChunk) return fail_broken(session, SessionError::unreadable());
    if (marker == kMoreFollow) return NeedMore{};
    return std::exchange(session.pending, std::string());
  }
  // One uninitialised buffer a frame: clearing 64 KiB per frame costs more than decrypting it.
  std::array<std::uint8_t, noise::kMaxMessageBytes> buffer;
  if (!session.receive.decrypt_with_ad({}, frame, buffer.data())) return fail_broken(session, SessionError::broken());
  const ByteView plaintext(buffer.data(), frame.size() - noise::kTagBytes);
  if (plaintext.empty()) return fail_broken(session, SessionError::unreadable());
  // The sum is checked before the text grows, so a peer can never make the pending text pass the limit.
  const std::size_t total = session.pending.size() + plaintext.size() - 1;
  if (total > kMaxMessageBytes) return fail_broken(session, SessionError::too_large(total));
  const std::uint8_t marker = plaintext[0];
  if (marker != kMoreFollow && marker != kLastChunk) return fail_broken(session, SessionError::unreadable());
  // A message of more than one chunk gets room for the largest one at once: the pages are only
  // taken as the chunks fill them, and the text is never copied as it grows.
  if (marker == kMoreFollow && session.pending.capacity() < kMaxMessageBytes) {
    if (session.pending.empty() && session.spare.capacity() >= kMaxMessageBytes) {
      session.pending.swap(session.spare);
    } else {
      session.pending.reserve(kMaxMessageBytes);
      advise_huge_pages(session.pending);
    }
  }
  session.pending.append(as_text(plaintext).substr(1));
  if (marker == kMoreFollow) return NeedMore{};
  return std::exchange(session.pending, std::string());
}

}  // namespace qm::sync_protocol
