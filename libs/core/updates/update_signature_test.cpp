#include "core/updates/update_signature.h"

#include <string>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "core/updates/testing/update_signing.h"

namespace qm {
namespace {

const Bytes kPackage = [] {
  Bytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}();

TEST(UpdateSignature, ReadsTheConfiguredKeyFile) {
  const auto signer = testing::UpdateSigningKey::generate();
  auto key = read_update_public_key(signer.public_key_file());
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->key, signer.public_key);
  EXPECT_EQ(key->key_id, signer.key_id);
  // The build's own configured key has the same form.
  const std::string build_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjVDRDY1NUNENjM4NjE4NApSV1NFWVRqV1hHWE5KYmYyZGlpYVE2NFZjZnNY"
      "dGFFL1JPajFHNVdoTENGZDl2QVdZS1gxQ0E3dQo=";
  EXPECT_TRUE(read_update_public_key(build_key)) << read_update_public_key(build_key).error();
  for (const char* bad : {"", "not base64!", "b25lIGxpbmU=" /* "one line" */}) EXPECT_FALSE(read_update_public_key(bad)) << bad;
}

TEST(UpdateSignature, AcceptsOnlyTheKeysSignatureOfThisVersionAndPackage) {
  const auto signer = testing::UpdateSigningKey::generate();
  const auto stranger = testing::UpdateSigningKey::generate();
  auto stranger_with_our_id = stranger;
  stranger_with_our_id.key_id = signer.key_id;
  const UpdatePublicKey key = *read_update_public_key(signer.public_key_file());
  Bytes damaged_package = kPackage;
  damaged_package[500] ^= 1;
  std::string damaged_signature = signer.sign("1.9.0", kPackage);
  {
    auto file = *base64_decode(damaged_signature);
    file[file.size() - 10] = file[file.size() - 10] == 'A' ? 'B' : 'A';  // inside the signature's Base64
    damaged_signature = base64_encode(file);
  }
  const struct {
    const char* what;
    std::string signature;
    Bytes package;
    const char* error;  // null: valid
  } rows[] = {
      {"valid", signer.sign("1.9.0", kPackage), kPackage, nullptr},
      {"another package", signer.sign("1.9.0", kPackage), damaged_package, "the signature does not match the package"},
      {"another version", signer.sign("1.8.0", kPackage), kPackage, "the signature is for version 1.8.0, not 1.9.0"},
      {"relabelled version", signer.sign_named("1.8.0", "1.9.0", kPackage), kPackage,
       "the signature does not match the package"},
      {"another key", stranger.sign("1.9.0", kPackage), kPackage, "the signature was made by another key"},
      {"another key, our id", stranger_with_our_id.sign("1.9.0", kPackage), kPackage,
       "the signature does not match the package"},
      {"damaged", damaged_signature, kPackage, "the signature does not match the package"},
      {"no Base64", "%%%", kPackage, "the signature is unreadable: the signature is not Base64"},
      {"one line", base64_encode(as_bytes("quillmere update signature for version 1.9.0")), kPackage,
       "the signature is unreadable: the signature is not two lines"},
      {"no version line", base64_encode(as_bytes("hello\nRWQ=\n")), kPackage,
       "the signature is unreadable: the signature names no version"},
      {"short key line", base64_encode(as_bytes("quillmere update signature for version 1.9.0\nRWQ=\n")), kPackage,
       "the signature is unreadable: the signature's second line is not a key line"},
      {"empty", "", kPackage, "the signature is unreadable: the signature is not two lines"},
  };
  for (const auto& row : rows) {
    const auto verified = verify_update_signature(key, row.signature, "1.9.0", sha256(row.package));
    if (row.error == nullptr) {
      EXPECT_TRUE(verified) << row.what << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified) << row.what;
      EXPECT_EQ(verified.error(), row.error) << row.what;
    }
  }
}

}  // namespace
}  // namespace qm
