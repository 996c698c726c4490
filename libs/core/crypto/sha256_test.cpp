#include "core/crypto/sha256.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Sha256, MatchesTheStandardVectorsWholeAndInPieces) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_lower(sha256(as_bytes(c.input))), c.digest) << c.input;
    Sha256 pieces;
    for (char ch : c.input) pieces.update(std::string_view(&ch, 1));
    EXPECT_EQ(hex_lower(pieces.finish()), c.digest) << c.input;
  }
}

}  // namespace
}  // namespace qm
