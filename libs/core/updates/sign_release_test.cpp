#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "core/crypto/sha256.h"
#include "core/updates/update_signature.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

std::string run_script(const std::string& arguments) {
  const std::string command = std::string(QM_SOURCE_DIR) + "/scripts/sign_release " + arguments;
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The release script's keys and signatures are what the program verifies.
TEST(SignRelease, TheScriptsSignatureVerifiesAgainstItsKey) {
  testing::TempDir folder;
  run_script("new-key " + folder.path().string());
  std::string public_file = file_text(folder.path() / "release-key.pub");
  while (!public_file.empty() && public_file.back() == '\n') public_file.pop_back();
  auto key = read_update_public_key(public_file);
  ASSERT_TRUE(key) << key.error();
  const std::string package = "a package of some bytes\n";
  std::ofstream(folder.path() / "package.bin", std::ios::binary) << package;
  const std::string signature = run_script("sign " + (folder.path() / "release-key.pem").string() + " " +
                                           (folder.path() / "release-key.pub").string() + " " +
                                           (folder.path() / "package.bin").string() + " 1.9.0-beta");
  const auto digest = sha256(as_bytes(package));
  EXPECT_TRUE(verify_update_signature(*key, signature, "1.9.0-beta", digest))
      << verify_update_signature(*key, signature, "1.9.0-beta", digest).error();
  EXPECT_FALSE(verify_update_signature(*key, signature, "1.9.0-beta", sha256(as_bytes("other"))));
}

}  // namespace
}  // namespace qm
