#include "sync_protocol/parts/item_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync {
namespace {

const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SyncDigests, ItemAndContentDigests) {
  EXPECT_EQ(sha256_hex({}), kEmptyDigest);
  EXPECT_EQ(sha256_hex(as_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(content_digest(TextContent{"abc"}), "184fdf9a5868579c592b0010595edcf9599db8aaca053a5db5096cdf48493423");
  // Only the identifying fields count, each framed: moving a byte between html and text changes it.
  EXPECT_NE(content_digest(HtmlContent{"ab", "c"}), content_digest(HtmlContent{"a", "bc"}));
  EXPECT_NE(content_digest(TextContent{"abc"}), content_digest(ImageContent{"abc"}));
  PictureContent picture{PictureFormat::Png, "d", 1, 2, 3, "p"};
  PictureContent other_preview{PictureFormat::Jpeg, "d", 9, 8, 7, "q"};
  EXPECT_EQ(content_digest(picture), content_digest(other_preview));
  EXPECT_EQ(content_digest(FilesContent{"t", {}}), content_digest(FilesContent{"t", {FileMeta{"a", 1, {}}}}));
}

TEST(SyncDigests, KeyMatchesOnlyTheContentAsItStands) {
  const std::string text = "Caf\xc3\xa9 ";  // composed é and a trailing space
  SyncClip clip{content_digest(TextContent{text}), "o", 0, TextContent{text}, std::nullopt};
  EXPECT_TRUE(key_matches_content(clip));
  SyncClip trimmed = clip;
  trimmed.key = content_digest(TextContent{"Caf\xc3\xa9"});
  EXPECT_FALSE(key_matches_content(trimmed));
  SyncClip decomposed = clip;
  decomposed.key = content_digest(TextContent{"Cafe\xcc\x81 "});
  EXPECT_FALSE(key_matches_content(decomposed));
  SyncClip upper = clip;
  for (char& c : upper.key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(key_matches_content(upper));
}

// A source over bytes in memory that hands out at most `piece` bytes a read, and is interrupted
// once before its first byte.
ItemSource memory_source(const Bytes& bytes, std::size_t piece, bool interrupted_once = false) {
  auto at = std::make_shared<std::size_t>(0);
  auto interrupt = std::make_shared<bool>(interrupted_once);
  return [&bytes, piece, at, interrupt](std::span<std::uint8_t> into) -> std::expected<std::size_t, std::error_code> {
    if (*interrupt) {
      *interrupt = false;
      return std::unexpected(std::make_error_code(std::errc::interrupted));
    }
    const std::size_t n = std::min({into.size(), piece, bytes.size() - *at});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*at), n, into.begin());
    *at += n;
    return n;
  };
}

struct SentPart {
  std::uint64_t offset;
  std::size_t data_length;
  bool last;
  bool operator==(const SentPart&) const = default;
};

TEST(SyncParts, ItemsAreCutIntoFullPartsAndALastOne) {
  struct Case {
    std::size_t size;
    std::vector<SentPart> parts;
  } cases[] = {
      {0, {{0, 0, true}}},
      {1, {{0, 4, true}}},
      {262143, {{0, 349524, true}}},
      {262144, {{0, 349528, false}, {262144, 0, true}}},
      {262145, {{0, 349528, false}, {262144, 4, true}}},
      {3 * 262144 + 10, {{0, 349528, false}, {262144, 349528, false}, {524288, 349528, false}, {786432, 16, true}}},
  };
  for (const auto& c : cases) {
    Bytes item(c.size);
    for (std::size_t i = 0; i < item.size(); ++i) item[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<SentPart> sent;
    Bytes joined;
    auto end = send_item_parts("k", 2, memory_source(item, 100'000, true), [&](Part part) {
      EXPECT_EQ(part.key, "k");
      EXPECT_EQ(part.index, 2u);
      sent.push_back({part.offset, part.data.size(), part.last});
      auto bytes = base64_decode(part.data);
      joined.insert(joined.end(), bytes->begin(), bytes->end());
      return true;
    });
    ASSERT_TRUE(end) << c.size;
    EXPECT_EQ(*end, SendEnd::Sent);
    EXPECT_EQ(sent, c.parts) << c.size;
    EXPECT_EQ(joined, item) << c.size;
  }
}

TEST(SyncParts, SendingEndsOnAReadErrorOrAFailedSend) {
  const Bytes item(600'000, 1);
  auto failing = [](std::span<std::uint8_t>) -> std::expected<std::size_t, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::io_error));
  };
  auto gone = send_item_parts("k", 0, failing, [](Part) { return true; });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), FetchFailReason::Gone);
  int sends = 0;
  auto stopped = send_item_parts("k", 0, memory_source(item, item.size()), [&](Part) { return ++sends < 2; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, SendEnd::SendFailed);
  EXPECT_EQ(sends, 2);
}

class PartJoinerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qm_parts_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<PartJoiner> joiner(std::optional<std::string> digest = std::nullopt) {
    const int fd = ::open((dir_ / "item").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    return std::make_unique<PartJoiner>(fd, "k", 0, std::move(digest));
  }
  std::string written() const {
    std::ifstream in(dir_ / "item", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

std::string outcome(const std::expected<std::optional<std::uint64_t>, PartError>& r) {
  if (!r) return r.error().text;
  return *r ? "done " + std::to_string(**r) : "continue";
}

Part part(std::uint64_t offset, std::string_view bytes, bool last) {
  return Part{"k", 0, offset, base64_encode(as_bytes(bytes)), last};
}

TEST_F(PartJoinerFile, JoinsInOrderAndChecksTheDigest) {
  const std::string item(20'000, 'x');  // more than the write buffer
  {
    auto j = joiner(sha256_hex(as_bytes(item + "yz")));
    EXPECT_EQ(outcome(accept_part(*j, part(0, item, false))), "continue");
    EXPECT_EQ(outcome(accept_part(*j, part(20'000, "yz", true))), "done 20002");
    EXPECT_EQ(written(), item + "yz");
    EXPECT_EQ(outcome(accept_part(*j, part(20'002, "", true))), "a part does not follow the one before");
  }
  {
    auto j = joiner(kEmptyDigest);
    EXPECT_EQ(outcome(accept_part(*j, part(0, "", true))), "done 0");
    EXPECT_EQ(written(), "");
  }
  {
    auto j = joiner(sha256_hex(as_bytes("abd")));
    EXPECT_EQ(outcome(accept_part(*j, part(0, "abc", true))), "the bytes do not match their digest");
  }
  {
    auto j = joiner(std::string(64, 'A'));
    EXPECT_EQ(outcome(accept_part(*j, part(0, "", true))), "the bytes do not match their digest");
  }
  {
    auto j = joiner();
    EXPECT_EQ(outcome(accept_part(*j, part(0, "any", true))), "done 3");
  }
}

TEST_F(PartJoinerFile, RefusesPartsOutOfOrderAndDataThatIsNotCanonicalBase64) {
  struct Case {
    std::string what;
    Part second;
    std::string outcome;
  } cases[] = {
      {"the same offset again", part(0, "abc", false), "a part does not follow the one before"},
      {"a gap", part(4, "abc", false), "a part does not follow the one before"},
      {"the next", part(3, "def", true), "done 6"},
      {"another key's", Part{"other", 0, 3, "ZGVm", true}, "a part does not follow the one before"},
      {"another file's", Part{"k", 1, 3, "ZGVm", true}, "a part does not follow the one before"},
      {"no padding", Part{"k", 0, 3, "YWI", true}, "a part's data is not base64"},
      {"a line break", Part{"k", 0, 3, "YWJj\nZGVm", true}, "a part's data is not base64"},
      {"a space", Part{"k", 0, 3, "YWJj ZGVm", true}, "a part's data is not base64"},
      {"the URL alphabet", Part{"k", 0, 3, "-_8=", true}, "a part's data is not base64"},
      {"unused bits set", Part{"k", 0, 3, "YWJ=", true}, "a part's data is not base64"},
  };
  for (const auto& c : cases) {
    auto j = joiner();
    ASSERT_EQ(outcome(accept_part(*j, part(0, "abc", false))), "continue");
    EXPECT_EQ(outcome(accept_part(*j, c.second)), c.outcome) << c.what;
  }
}

// 2 GiB through the joiner into /dev/null: the last byte may end at the limit, not one past it.
// (A refused part changes nothing, so both are tried at the same place.)
TEST(SyncPartLimit, AnItemMayEndAtTheLimitButNotOneBytePast) {
  const std::string full = base64_encode(Bytes(kPartSize, 0));
  const std::uint64_t full_parts = kItemLimit / kPartSize - 1;
  PartJoiner joiner(::open("/dev/null", O_WRONLY | O_CLOEXEC), "k", 0, std::nullopt);
  for (std::uint64_t i = 0; i < full_parts; ++i) {
    auto r = accept_part(joiner, Part{"k", 0, i * kPartSize, full, false});
    ASSERT_TRUE(r && !*r) << i;
  }
  const std::uint64_t offset = full_parts * kPartSize;
  EXPECT_EQ(outcome(accept_part(joiner, Part{"k", 0, offset, base64_encode(Bytes(kPartSize + 1, 0)), true})),
            "over the limit of 2147483648 bytes");
  EXPECT_EQ(outcome(accept_part(joiner, Part{"k", 0, offset, full, true})), "done 2147483648");
}

}  // namespace
}  // namespace qm::sync
