#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "core/crypto/sha256.h"
#include "sync_protocol/messages/message.h"

// The large items of a clip (a picture's bytes, each file of a file list) cut into "part"
// messages and joined again.
namespace qm::sync {

// Raw item bytes per part; a full part's `data` is 349528 base64 characters.
inline constexpr std::size_t kPartSize = 262144;
// No item passes 2 GiB, neither sent nor joined.
inline constexpr std::uint64_t kItemLimit = 2147483648;

// Reads up to `into.size()` bytes of the item; 0 at its end.
using ItemSource = std::function<std::expected<std::size_t, std::error_code>(std::span<std::uint8_t> into)>;
// Hands one part on; false when it could not be sent.
using PartSend = std::function<bool(Part part)>;

enum class SendEnd { Sent, SendFailed };

// Reads the item piece by piece (never whole) and sends its parts in order, ending with the part
// whose `last` is true. A read error other than an interruption is "gone"; an item past the limit
// is "tooLarge", found before the part that would pass it is sent.
std::expected<SendEnd, FetchFailReason> send_item_parts(const std::string& key, std::uint32_t index,
                                                        const ItemSource& source, const PartSend& send);

struct PartError {
  enum class Kind { OutOfOrder, OverLimit, NotBase64, DigestMismatch, FileError };
  Kind kind;
  std::string text;
};

// One item being joined: which item it is, its output file behind a small buffer, the digest the
// sender announced, and the running SHA-256 of the bytes accepted so far.
class PartJoiner {
 public:
  // Takes the open file descriptor `fd` (closed when the item ends or the joiner goes).
  PartJoiner(int fd, std::string key, std::uint32_t index, std::optional<std::string> expected_digest);
  ~PartJoiner();
  PartJoiner(const PartJoiner&) = delete;
  PartJoiner& operator=(const PartJoiner&) = delete;

  std::uint64_t received() const { return received_; }

 private:
  friend std::expected<std::optional<std::uint64_t>, PartError> accept_part(PartJoiner& joiner, const Part& part);
  std::expected<void, PartError> write(ByteView bytes);
  std::expected<void, PartError> flush();
  std::expected<void, PartError> close_file();

  int fd_;
  std::string key_;
  std::uint32_t index_;
  std::string buffer_;
  std::optional<std::string> expected_digest_;
  Sha256 hasher_;
  std::uint64_t received_ = 0;
};

// Applies one part of the item: none to go on, the number of bytes received once the last part is
// in, its bytes checked against the announced digest and the file closed. The caller matches a
// part's key and index to its transfer first; a part of another item that reaches the joiner all
// the same does not follow the one before.
std::expected<std::optional<std::uint64_t>, PartError> accept_part(PartJoiner& joiner, const Part& part);

}  // namespace qm::sync
