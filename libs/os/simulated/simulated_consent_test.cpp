#include "os/simulated/simulated_consent.h"

#include <array>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

template <std::size_t N>
std::u16string_view text_in(const std::array<char16_t, N>& buffer) {
  return up_to_first_zero({buffer.data(), buffer.size()});
}

class ConsentTest : public ::testing::Test {
 protected:
  ConsentTest() {
    desktop_.set_current_user("anna");
    EXPECT_TRUE(desktop_.windows().register_class(
        {"Test.Window", 0, [this](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
           return desktop_.windows().def_window_proc(h, m, w, l);
         }}));
    owner_ = *desktop_.windows().create_window({0, "Test.Window", "", kWsPopup | kWsVisible, 0, 0, 300, 200, 0});
  }
  SimulatedConsent& consent() { return desktop_.consent(); }

  Desktop desktop_;
  Hwnd owner_ = 0;
};

TEST_F(ConsentTest, AvailabilityEndsAtOnceAndAVerificationWhenTheProgramWaits) {
  auto check = consent().check_availability_async();
  ASSERT_TRUE(check);
  EXPECT_EQ(*(*check)->status(), kAsyncCompleted);
  EXPECT_EQ(*(*check)->get_results(), kAvailabilityDeviceNotPresent);

  consent().answer_hello(kVerificationVerified);
  auto request = consent().request_verification_for_window_async(owner_, "Reveal?");
  ASSERT_TRUE(request);
  EXPECT_EQ(*(*request)->status(), kAsyncStarted);
  EXPECT_EQ((*request)->get_results().error(), kEIllegalMethodCall);
  auto shown = consent().hello_requests();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(desktop_.windows().is_window(shown[0].dialog)) << "the dialog is up while the user decides";
  bool called = false;
  ASSERT_TRUE((*request)->set_completed([&] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_FALSE((*request)->set_completed([] {})) << "one handler";
  EXPECT_EQ(*(*request)->get_results(), kVerificationVerified);
  EXPECT_FALSE(desktop_.windows().is_window(shown[0].dialog)) << "answered, the dialog closed";
  EXPECT_EQ(desktop_.windows().snapshot(shown[0].dialog), std::nullopt);
}

TEST_F(ConsentTest, ScriptedFailuresShowInTheCallOrInTheOperation) {
  consent().fail_hello_availability(kRegdbEClassNotReg);
  EXPECT_EQ(consent().check_availability_async().error(), kRegdbEClassNotReg);
  consent().fail_hello_for_window(kENoInterface);
  EXPECT_EQ(consent().request_verification_for_window_async(owner_, "").error(), kENoInterface);
  consent().fail_hello_without_window(kEFail, RequestFailure::kOperation);
  auto request = consent().request_verification_async("");
  ASSERT_TRUE(request);
  ASSERT_TRUE((*request)->set_completed(nullptr));
  EXPECT_EQ(*(*request)->status(), kAsyncError);
  EXPECT_EQ((*request)->get_results().error(), kEFail);
  EXPECT_EQ(consent().request_verification_for_window_async(0x999990, "").error(), kEInvalidArg)
      << "no such window";
}

TEST_F(ConsentTest, TheCredentialDialogPacksWhatTheUserEnteredForTheProgramToWipe) {
  consent().answer_credentials(CredentialAnswer::enter("s3cret"));
  auto packed = consent().cred_ui_prompt_for_windows_credentials({40, owner_, "Reveal?", "Quillmere"}, 0, 0,
                                                                 kCreduiwinEnumerateCurrentUser);
  ASSERT_TRUE(packed);
  std::array<char16_t, 514> user{};
  std::array<char16_t, 338> domain{};
  std::array<char16_t, 1024> password{};
  ASSERT_TRUE(consent().cred_unpack_authentication_buffer(kCredPackProtectedCredentials, packed->bytes, user, domain,
                                                          password));
  EXPECT_EQ(text_in(user), u"QUILLMERE-PC\\anna") << "the offered account";
  EXPECT_EQ(text_in(domain), u"");
  EXPECT_EQ(text_in(password), u"s3cret");
  ASSERT_TRUE(consent().cred_unpack_authentication_buffer(0, packed->bytes, user, domain, password));
  EXPECT_NE(text_in(password), u"s3cret") << "without the flag the password stays protected";
  std::array<char16_t, 4> small{};
  EXPECT_EQ(consent().cred_unpack_authentication_buffer(kCredPackProtectedCredentials, packed->bytes, small, domain,
                                                        password).error(),
            kErrorInsufficientBuffer);
  consent().co_task_mem_free(*packed);
  auto released = desktop_.memory().released();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_FALSE(released[0].wiped) << "released as it was";
  EXPECT_TRUE(released[0].matching_call);

  auto prompts = consent().credential_prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].owner, owner_);
  EXPECT_EQ(prompts[0].caption, "Quillmere");
  EXPECT_EQ(prompts[0].message, "Reveal?");
  EXPECT_EQ(prompts[0].rect, (Rect{732, 314, 1188, 726})) << "centred in the owner's work area";
  EXPECT_EQ(consent().cred_ui_prompt_for_windows_credentials({40, owner_, "", ""}, 0, 0, 0).error(), kErrorCancelled)
      << "unscripted, the user cancels";
  consent().answer_credentials(CredentialAnswer::fail(kErrorNotEnoughMemory));
  EXPECT_EQ(consent().cred_ui_prompt_for_windows_credentials({40, owner_, "", ""}, 0, 0, 0).error(),
            kErrorNotEnoughMemory);
  EXPECT_EQ(consent().credential_prompts().size(), 2u) << "the failed one never showed";
}

TEST_F(ConsentTest, UserNamesSplitAsTheSystemSplitsThem) {
  struct Case {
    std::u16string_view name;
    std::uint32_t want_error;
    std::u16string_view user, domain;
  } cases[] = {
      {u"QUILLMERE-PC\\anna", 0, u"anna", u"QUILLMERE-PC"},
      {u"anna@example.com", 0, u"anna@example.com", u""},
      {u"anna", kErrorInvalidAccountName, u"", u""},
      {u"\\anna", kErrorInvalidAccountName, u"", u""},
      {u"", kErrorInvalidParameter, u"", u""},
  };
  for (const auto& c : cases) {
    std::array<char16_t, 514> user{};
    std::array<char16_t, 338> domain{};
    auto parsed = consent().cred_ui_parse_user_name(c.name, user, domain);
    if (c.want_error) {
      ASSERT_FALSE(parsed) << utf8_from_utf16(c.name);
      EXPECT_EQ(parsed.error(), c.want_error) << utf8_from_utf16(c.name);
      continue;
    }
    ASSERT_TRUE(parsed) << utf8_from_utf16(c.name);
    EXPECT_EQ(text_in(user), c.user);
    EXPECT_EQ(text_in(domain), c.domain);
  }
}

}  // namespace
}  // namespace qm::os
