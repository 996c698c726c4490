#include "sync_protocol/parts/item_parts.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "base/base64.h"

namespace qm::sync {

namespace {

// The joiner writes its file through a buffer of this size.
constexpr std::size_t kWriteBuffer = 8192;

PartError part_error(PartError::Kind kind) {
  switch (kind) {
    case PartError::Kind::OutOfOrder: return {kind, "a part does not follow the one before"};
    case PartError::Kind::OverLimit: return {kind, fmt::format("over the limit of {} bytes", kItemLimit)};
    case PartError::Kind::NotBase64: return {kind, "a part's data is not base64"};
    case PartError::Kind::DigestMismatch: return {kind, "the bytes do not match their digest"};
    case PartError::Kind::FileError: break;
  }
  return {kind, "the file could not be written"};
}

PartError file_error(int error) { return {PartError::Kind::FileError, std::system_category().message(error)}; }

// Fills `buffer` from the source until it is full or the item ends; the filled length.
std::expected<std::size_t, FetchFailReason> fill(const ItemSource& source, std::vector<std::uint8_t>& buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto read = source(std::span<std::uint8_t>(buffer).subspan(filled));
    if (!read) {
      if (read.error() == std::errc::interrupted) continue;
      return std::unexpected(FetchFailReason::Gone);
    }
    if (*read == 0) break;
    filled += *read;
  }
  return filled;
}

}  // namespace

std::expected<SendEnd, FetchFailReason> send_item_parts(const std::string& key, std::uint32_t index,
                                                        const ItemSource& source, const PartSend& send) {
  std::vector<std::uint8_t> buffer(kPartSize);
  std::uint64_t offset = 0;
  for (;;) {
    auto filled = fill(source, buffer);
    if (!filled) return std::unexpected(filled.error());
    if (offset + *filled > kItemLimit) return std::unexpected(FetchFailReason::TooLarge);
    const bool last = *filled < kPartSize;
    Part part{key, index, offset, base64_encode(ByteView(buffer.data(), *filled)), last};
    if (!send(std::move(part))) return SendEnd::SendFailed;
    if (last) return SendEnd::Sent;
    offset += *filled;
  }
}

PartJoiner::PartJoiner(int fd, std::string key, std::uint32_t index, std::optional<std::string> expected_digest)
    : fd_(fd), key_(std::move(key)), index_(index), expected_digest_(std::move(expected_digest)) {
  buffer_.reserve(kWriteBuffer);
}

PartJoiner::~PartJoiner() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, PartError> PartJoiner::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

std::expected<void, PartError> PartJoiner::write(ByteView bytes) {
  const char* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t room = kWriteBuffer - buffer_.size();
    const std::size_t take = std::min(room, left);
    buffer_.append(data, take);
    data += take;
    left -= take;
    if (buffer_.size() == kWriteBuffer) {
      auto flushed = flush();
      if (!flushed) return flushed;
    }
  }
  return {};
}

std::expected<void, PartError> PartJoiner::close_file() {
  auto flushed = flush();
  const int fd = fd_;
  fd_ = -1;
  if (!flushed) {
    ::close(fd);
    return flushed;
  }
  if (::close(fd) != 0) return std::unexpected(file_error(errno));
  return {};
}

std::expected<std::optional<std::uint64_t>, PartError> accept_part(PartJoiner& joiner, const Part& part) {
  using Kind = PartError::Kind;
  if (part.key != joiner.key_ || part.index != joiner.index_ || part.offset != joiner.received_)
    return std::unexpected(part_error(Kind::OutOfOrder));
  auto bytes = base64_decode_canonical(part.data);
  if (!bytes) return std::unexpected(part_error(Kind::NotBase64));
  if (part.offset + bytes->size() > kItemLimit) return std::unexpected(part_error(Kind::OverLimit));
  if (joiner.fd_ < 0) return std::unexpected(part_error(Kind::OutOfOrder));
  auto written = joiner.write(*bytes);
  if (!written) return std::unexpected(written.error());
  joiner.hasher_.update(*bytes);
  joiner.received_ += bytes->size();
  if (!part.last) return std::nullopt;
  const Sha256Digest digest = joiner.hasher_.finish();
  if (joiner.expected_digest_ && *joiner.expected_digest_ != hex_lower(ByteView(digest.data(), digest.size())))
    return std::unexpected(part_error(Kind::DigestMismatch));
  auto closed = joiner.close_file();
  if (!closed) return std::unexpected(closed.error());
  return joiner.received_;
}

}  // namespace qm::sync
