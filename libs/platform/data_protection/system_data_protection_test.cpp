#include "platform/data_protection/system_data_protection.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/simulated_protect.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class DataProtectionTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  os::Desktop desktop_;
  SystemDataProtection protection_{desktop_.protect()};
};

TEST_F(DataProtectionTest, UnprotectGivesBackWhatWasProtected) {
  Bytes key(32, 0x5a);
  auto wrapped = protection_.dpapi_protect(key);
  ASSERT_TRUE(wrapped);
  EXPECT_NE(*wrapped, key);
  auto back = protection_.dpapi_unprotect(*wrapped);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
}

TEST_F(DataProtectionTest, SystemStateFoldersAndTheSecretAreOpenToTheUserOnly) {
  namespace fs = std::filesystem;
  fs::permissions(desktop_.root(), fs::perms::all);  // as an earlier version left it
  ASSERT_TRUE(protection_.dpapi_protect(Bytes(32, 1)));
  const fs::path user = desktop_.root() / "users" / desktop_.current_user();
  for (const fs::path& folder : {desktop_.root(), desktop_.root() / "users", user})
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  EXPECT_EQ(fs::status(user / "protect.secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataProtectionTest, AnotherUserCannotUnprotect) {
  auto wrapped = protection_.dpapi_protect(Bytes(32, 1));
  ASSERT_TRUE(wrapped);
  desktop_.set_current_user("someone-else");
  auto back = protection_.dpapi_unprotect(*wrapped);
  ASSERT_FALSE(back);
  EXPECT_EQ(platform_error_text(back.error()), "CryptUnprotectData: Win32 error 0x8007000d");
}

TEST_F(DataProtectionTest, OtherEntropyCannotUnprotect) {
  auto wrapped = desktop_.protect().crypt_protect_data(Bytes(32, 1), as_bytes("other"), os::kCryptProtectUiForbidden);
  ASSERT_TRUE(wrapped);
  const Bytes blob(wrapped->bytes.begin(), wrapped->bytes.end());
  desktop_.protect().local_free(*wrapped);
  auto back = protection_.dpapi_unprotect(blob);
  ASSERT_FALSE(back);
  EXPECT_EQ(platform_error_text(back.error()), "CryptUnprotectData: Win32 error 0x8007000d");
}

TEST_F(DataProtectionTest, DamagedBlobIsRefused) {
  auto wrapped = protection_.dpapi_protect(Bytes(32, 1));
  ASSERT_TRUE(wrapped);
  (*wrapped)[wrapped->size() / 2] ^= 1;
  EXPECT_FALSE(protection_.dpapi_unprotect(*wrapped));
  EXPECT_FALSE(protection_.dpapi_unprotect(Bytes{1, 2, 3}));
}

TEST_F(DataProtectionTest, UnwrappedKeyIsWipedFromTheSystemsBufferBeforeItIsReleased) {
  const Bytes key(32, 0x5a);
  auto wrapped = protection_.dpapi_protect(key);
  ASSERT_TRUE(wrapped);
  auto back = protection_.dpapi_unprotect(*wrapped);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
  const auto released = desktop_.memory().released();
  ASSERT_EQ(released.size(), 2u) << "both calls' output blocks went back to the system";
  for (const auto& block : released) {
    EXPECT_TRUE(block.wiped) << "a block of " << block.size << " bytes was released unwiped";
    EXPECT_TRUE(block.matching_call) << "released with LocalFree";
  }
  EXPECT_EQ(released[1].size, 32u) << "the unwrapped key's block";
  EXPECT_EQ(desktop_.memory().live_buffers(), 0u);
  EXPECT_EQ(desktop_.memory().bad_releases(), 0u);
}

TEST_F(DataProtectionTest, CallsNeverAllowTheSystemAPrompt) {
  ASSERT_TRUE(protection_.dpapi_protect(Bytes(32, 1)));
  EXPECT_EQ(desktop_.protect().last_flags(), os::kCryptProtectUiForbidden);
}

TEST_F(DataProtectionTest, EmptyInputGivesBackEmptyOutput) {
  auto wrapped = protection_.dpapi_protect({});
  ASSERT_TRUE(wrapped);
  auto back = protection_.dpapi_unprotect(*wrapped);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
  EXPECT_EQ(desktop_.memory().live_buffers(), 0u);
}

TEST_F(DataProtectionTest, InjectedFailureNamesTheCall) {
  desktop_.protect().set_failure(os::kErrorAccessDenied);
  auto wrapped = protection_.dpapi_protect(Bytes(32, 1));
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(platform_error_text(wrapped.error()), "CryptProtectData: Win32 error 0x80070005");
}

TEST_F(DataProtectionTest, InputOver4GiBIsRefusedWithoutCallingTheSystem) {
  // Reserve address space only; nothing is read or committed.
  const std::size_t size = 0x100000000ull;
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  ByteView huge(static_cast<const std::uint8_t*>(p), size);
  desktop_.protect().set_failure(os::kErrorAccessDenied);  // would show if the system were called
  auto wrapped = protection_.dpapi_protect(huge);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(platform_error_text(wrapped.error()), "DPAPI payload exceeds 4 GiB");
  auto just_fits = protection_.dpapi_protect(huge.first(size - 1));
  ASSERT_FALSE(just_fits);
  EXPECT_EQ(platform_error_text(just_fits.error()), "CryptProtectData: Win32 error 0x80070005");
  munmap(p, size);
}

}  // namespace
}  // namespace qm::platform
