#include "core/crypto/content_cipher.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

MasterKey key_of(std::uint8_t fill) {
  MasterKey key;
  key.bytes.fill(fill);
  return key;
}

class ContentCipherTest : public ::testing::Test {
 protected:
  ContentCipher cipher_{MasterKey::random()};
};

TEST_F(ContentCipherTest, BlobLayoutIsVersionNonceCiphertextTag) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 4096u}) {
    Bytes plain(n, 0x41);
    auto blob = cipher_.encrypt(plain);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->size(), n + 29) << n;
    EXPECT_EQ((*blob)[0], 1);
    auto back = cipher_.decrypt(*blob);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, plain);
  }
}

TEST_F(ContentCipherTest, FreshNonceForEveryEncryption) {
  auto a = cipher_.encrypt(as_bytes("same"));
  auto b = cipher_.encrypt(as_bytes("same"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_FALSE(std::equal(a->begin() + 1, a->begin() + 13, b->begin() + 1));
}

TEST_F(ContentCipherTest, IsStandardAes256GcmWithTheMasterKey) {
  // The published AES-256-GCM known answer (key, nonce and 16-byte plaintext all zero) opens:
  // blobs are plain GCM output that any conforming implementation can read.
  ContentCipher zero(key_of(0));
  Bytes blob{1};
  blob.resize(13, 0);
  for (const char* hex : {"cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"})
    for (std::size_t i = 0; i < 32; i += 2) blob.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  auto plain = zero.decrypt(blob);
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_EQ(*plain, Bytes(16, 0));
}

TEST_F(ContentCipherTest, DecryptRefusesBadBlobsWithTheirTexts) {
  auto good = cipher_.encrypt(as_bytes("secret"));
  ASSERT_TRUE(good);
  Bytes version2 = *good;
  version2[0] = 2;
  Bytes flipped_nonce = *good;
  flipped_nonce[1] ^= 0x01;
  Bytes flipped_body = *good;
  flipped_body[14] ^= 0x80;
  Bytes flipped_tag = *good;
  flipped_tag.back() ^= 0x01;
  auto other_key = ContentCipher(key_of(7)).encrypt(as_bytes("secret"));
  struct Case {
    const char* name;
    Bytes blob;
    const char* text;
  } cases[] = {
      {"empty", {}, "crypto: content blob is truncated"},
      {"28 bytes", Bytes(28, 1), "crypto: content blob is truncated"},
      {"version 2", version2, "crypto: unknown content blob version 2"},
      {"version 0 empty body", [] { Bytes b(29, 0); return b; }(), "crypto: unknown content blob version 0"},
      {"nonce bit", flipped_nonce, "crypto: authentication failed"},
      {"ciphertext bit", flipped_body, "crypto: authentication failed"},
      {"tag bit", flipped_tag, "crypto: authentication failed"},
      {"other key", *other_key, "crypto: authentication failed"},
  };
  for (const auto& c : cases) {
    auto out = cipher_.decrypt(c.blob);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().kind, StoreError::Kind::Crypto) << c.name;
    EXPECT_EQ(out.error().text(), c.text) << c.name;
  }
}

TEST_F(ContentCipherTest, DecryptTextRequiresUtf8ButDecryptDoesNot) {
  Bytes lone{0xC3};
  auto blob = cipher_.encrypt(lone);
  ASSERT_TRUE(blob);
  EXPECT_TRUE(cipher_.decrypt(*blob));
  auto text = cipher_.decrypt_text(*blob);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "crypto: incomplete utf-8 byte sequence from index 0");

  auto bad_middle = cipher_.encrypt(Bytes{'a', 'b', 0xFF, 'c'});
  auto middle = cipher_.decrypt_text(*bad_middle);
  ASSERT_FALSE(middle);
  EXPECT_EQ(middle.error().text(), "crypto: invalid utf-8 sequence of 1 bytes from index 2");

  auto fine = cipher_.encrypt_text("Grüße ✓");
  ASSERT_TRUE(fine);
  EXPECT_EQ(cipher_.decrypt_text(*fine).value(), "Grüße ✓");
}

TEST_F(ContentCipherTest, KeyedHashIsHmacSha256UnderTheKey) {
  auto a = cipher_.keyed_hash(as_bytes("site:example.com"));
  EXPECT_EQ(a, cipher_.keyed_hash(as_bytes("site:example.com")));
  EXPECT_NE(a, cipher_.keyed_hash(as_bytes("site:example.org")));
  EXPECT_NE(a, ContentCipher(key_of(9)).keyed_hash(as_bytes("site:example.com")));
  // HMAC-SHA-256 with key 32 x 0x0b over "Hi There".
  ContentCipher known(key_of(0x0b));
  EXPECT_EQ(hex_lower(known.keyed_hash(as_bytes("Hi There"))),
            "198a607eb44bfbc69903a0f1cf2bbdc5ba0aa3f3d9ae3c1c7a3b1696a0b68cf7");
  EXPECT_EQ(known.keyed_hash({}).size(), 32u);
}

}  // namespace
}  // namespace qm
