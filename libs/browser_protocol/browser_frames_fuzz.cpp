// Feeds any bytes, as a browser or a host program would send them, through the frame reader and
// the message readers: nothing crashes, every frame that is read stays within its limit and is
// the bytes the stream held, and the stream is read to its end or to its first bad frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/check.h"
#include "browser_protocol/frame.h"
#include "browser_protocol/messages.h"

namespace {

using namespace qm::browser_protocol;

// The fuzzer's bytes as a stream that hands them over in pieces of a size the first byte picks,
// so a frame's length and body arrive split as a pipe may split them.
class PieceReader final : public ByteReader {
 public:
  PieceReader(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min({into.size(), piece_, bytes_.size() - at_});
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::size_t at() const { return at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A small limit, so that bodies over it are as common as bodies under it.
  constexpr std::uint64_t kLimit = 4096;
  PieceReader reader(std::span(data + 1, size - 1), 1 + data[0] % 64);
  std::size_t frames_end = 0;
  for (bool first = true;; first = false) {
    auto frame = read_frame(reader, kLimit);
    if (!frame || !*frame) break;
    const std::string& body = **frame;
    QM_CHECK(body.size() <= kLimit, "a frame over the limit was read");
    frames_end += 4 + body.size();
    QM_CHECK(reader.at() == frames_end, "a frame's bytes are not the stream's");
    QM_CHECK(std::string_view(reinterpret_cast<const char*>(data + 1 + frames_end - body.size()), body.size()) == body,
             "a frame's body is not the bytes the stream held");
    if (first) {
      if (auto hello = parse_host_hello(body)) {
        auto again = parse_host_hello(write_host_hello(*hello));
        QM_CHECK(again && *again == *hello, "a host's introduction written and read again changed");
      }
    } else {
      (void)parse_from_extension(body);
    }
  }
  return 0;
}
