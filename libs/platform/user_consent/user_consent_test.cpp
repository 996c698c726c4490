#include "platform/user_consent/user_consent.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_accounts.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_consent.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

using os::CredentialAnswer;

constexpr std::string_view kMessage = "Quillmere wants to export masked clips to a file.";
constexpr std::uint32_t kNotAnAvailability = 99;

class UserConsentTest : public ::testing::Test {
 protected:
  UserConsentTest() {
    desktop_.set_current_user("anna");
    accounts().set_password("anna", "correct horse");
    accounts().set_password("bob", "b0b");
    accounts().set_password("guest", "");
    desktop_.monitors().add_monitor({.bounds = {1920, 0, 3840, 1200},
                                     .work = {1920, 0, 3840, 1160},
                                     .dpi = 96,
                                     .primary = false,
                                     .device_name = "\\\\.\\DISPLAY2",
                                     .friendly_name = "",
                                     .device_path = ""});
    // The caller's window: the program's popup on the second monitor, where the user works.
    EXPECT_TRUE(windows().register_class({"Test.Popup", 0, [this](os::Hwnd h, std::uint32_t m, std::uint64_t w,
                                                                  std::int64_t l) {
                                            return windows().def_window_proc(h, m, w, l);
                                          }}));
    anchor_ = *windows().create_window(
        {.ex_style = 0, .class_name = "Test.Popup", .title = "", .style = os::kWsPopup | os::kWsVisible,
         .x = 2400, .y = 300, .width = 600, .height = 400});
    windows().user_activates(anchor_);
  }

  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::SimulatedConsent& consent() { return desktop_.consent(); }
  os::SimulatedAccounts& accounts() { return desktop_.accounts(); }
  ConsentOutcome verify(std::string_view message = kMessage) {
    ConsentOutcome outcome = verify_user_presence(system_, anchor_, message);
    EXPECT_EQ(windows().find_window_ex(0, 0, "Quillmere.PromptHost", std::nullopt), 0u) << "the host was stopped";
    EXPECT_EQ(accounts().open_tokens(), 0u) << "every token closed";
    EXPECT_EQ(desktop_.memory().live_buffers(), 0u) << "every block given back";
    return outcome;
  }
  std::size_t prompts() { return desktop_.consent().credential_prompts().size(); }
  std::vector<std::uint32_t> shown_errors() {
    std::vector<std::uint32_t> errors;
    for (const auto& p : desktop_.consent().credential_prompts()) errors.push_back(p.auth_error);
    return errors;
  }

  testing::LogCapture log_;
  os::Desktop desktop_;
  ConsentSystem system_{desktop_.threads(), desktop_.windows(), desktop_.monitors(),
                        desktop_.com(),     desktop_.consent(), desktop_.accounts()};
  os::Hwnd anchor_ = 0;
};

TEST_F(UserConsentTest, WindowsHelloAnswersForTheHostWindowAndDecidesWithoutAPasswordDialog) {
  struct Case {
    std::uint32_t result;
    ConsentOutcome want;
    std::size_t want_prompts;  // password dialogs shown after Windows Hello
  } cases[] = {
      {os::kVerificationVerified, ConsentOutcome::kConfirmed, 0},
      {os::kVerificationDeviceBusy, ConsentOutcome::kDeclined, 0},
      {os::kVerificationRetriesExhausted, ConsentOutcome::kDeclined, 0},
      {os::kVerificationCanceled, ConsentOutcome::kDeclined, 0},
      {os::kVerificationDeviceNotPresent, ConsentOutcome::kDeclined, 1},
      {os::kVerificationNotConfiguredForUser, ConsentOutcome::kDeclined, 1},
      {os::kVerificationDisabledByPolicy, ConsentOutcome::kDeclined, 1},
      {kNotAnAvailability, ConsentOutcome::kDeclined, 1},
  };
  consent().set_hello_availability(os::kAvailabilityAvailable);
  for (const auto& c : cases) {
    const std::size_t before = prompts();
    consent().answer_hello(c.result);  // the password dialog, if any, is cancelled
    EXPECT_EQ(verify(), c.want) << c.result;
    EXPECT_EQ(prompts() - before, c.want_prompts) << c.result;
    const auto request = consent().hello_requests().back();
    EXPECT_TRUE(request.for_window) << c.result;
    EXPECT_NE(request.owner, anchor_) << "the prompt host owns it";
    EXPECT_EQ(request.message, kMessage);
  }
  EXPECT_EQ(consent().hello_requests().size(), std::size(cases)) << "one request each, always for the window";
  EXPECT_TRUE(log_.contains("Windows Hello asked for a window, answered after "));
}

TEST_F(UserConsentTest, WhenWindowsHelloCannotBeUsedThePasswordDialogAsks) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::vector<std::pair<spdlog::level::level_enum, std::string>> lines;  // exact, or up to " after "
  } cases[] = {
      {"not configured", [&] { consent().set_hello_availability(os::kAvailabilityNotConfiguredForUser); },
       {{spdlog::level::info, "Windows Hello is not available (2)"}}},
      {"busy", [&] { consent().set_hello_availability(os::kAvailabilityDeviceBusy); },
       {{spdlog::level::info, "Windows Hello is not available (4)"}}},
      {"no such runtime class", [&] { consent().fail_hello_availability(os::kRegdbEClassNotReg); },
       {{spdlog::level::warn, "could not ask whether Windows Hello is available: Class not registered (0x80040154)"}}},
      {"both requests refused",
       [&] {
         consent().fail_hello_for_window(os::kENoInterface);
         consent().fail_hello_without_window(os::kEFail);
       },
       {{spdlog::level::info, "Windows Hello for a window is not there (No such interface supported (0x80004002))"},
        {spdlog::level::warn, "Windows Hello failed: Unspecified error (0x80004005)"}}},
      {"both operations ended in errors",
       [&] {
         consent().fail_hello_for_window(os::kENotImpl, os::RequestFailure::kOperation);
         consent().fail_hello_without_window(os::kEFail, os::RequestFailure::kOperation);
       },
       {{spdlog::level::info, "Windows Hello for a window is not there (Not implemented (0x80004001))"},
        {spdlog::level::warn, "Windows Hello failed: Unspecified error (0x80004005)"}}},
  };
  for (const auto& c : cases) {
    consent().set_hello_availability(os::kAvailabilityAvailable);
    consent().fail_hello_availability(std::nullopt);
    consent().fail_hello_for_window(std::nullopt);
    consent().fail_hello_without_window(std::nullopt);
    c.fault();
    testing::LogCapture log;
    const std::size_t before = prompts();
    consent().answer_credentials(CredentialAnswer::enter("correct horse"));
    EXPECT_EQ(verify(), ConsentOutcome::kConfirmed) << c.what;
    EXPECT_EQ(prompts() - before, 1u) << c.what;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].target, "quillmere_platform_windows::user_consent");
      EXPECT_EQ(lines[i].level, c.lines[i].first) << c.what;
      const std::string& want = c.lines[i].second;
      if (want.starts_with("Windows Hello for a window"))
        EXPECT_EQ(lines[i].message.substr(0, want.size() + 7), want + " after ") << c.what;
      else
        EXPECT_EQ(lines[i].message, want) << c.what;
    }
  }
}

TEST_F(UserConsentTest, WindowsHelloWithoutAWindowIsBroughtToTheFront) {
  consent().set_hello_availability(os::kAvailabilityAvailable);
  consent().fail_hello_for_window(os::kENoInterface);
  consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(verify(), ConsentOutcome::kConfirmed);
  const auto requests = consent().hello_requests();
  ASSERT_EQ(requests.size(), 1u) << "the refused call made no request";
  EXPECT_FALSE(requests[0].for_window);
  EXPECT_EQ(requests[0].message, kMessage);
  EXPECT_TRUE(requests[0].answered_in_front);
  EXPECT_EQ(prompts(), 0u);
  EXPECT_TRUE(log_.contains("asking without one"));
}

TEST_F(UserConsentTest, ThePasswordDialogShowsTheCallersMessageOnTheAnchorsMonitor) {
  for (std::string_view message : {kMessage, std::string_view("")}) {
    consent().answer_credentials(CredentialAnswer::enter("correct horse"));
    EXPECT_EQ(verify(message), ConsentOutcome::kConfirmed);
    const auto prompt = consent().credential_prompts().back();
    EXPECT_EQ(prompt.message, message);
    EXPECT_EQ(prompt.caption, "Quillmere");
    EXPECT_EQ(prompt.flags, 0x200u) << "only the current account is offered";
    EXPECT_EQ(prompt.auth_package, 0u);
    EXPECT_EQ(prompt.auth_error, 0u);
    EXPECT_NE(prompt.owner, anchor_) << "the prompt host owns it";
    EXPECT_EQ(prompt.rect, (os::Rect{2652, 374, 3108, 786})) << "centred on the second monitor";
  }
  EXPECT_EQ(consent().availability_checks(), 2u);
  EXPECT_TRUE(log_.has(spdlog::level::info, "Windows Hello is not available (1)"));
}

TEST_F(UserConsentTest, PasswordAttemptsEndInAnOutcome) {
  const auto wrong = [] { return CredentialAnswer::enter("Correct horse"); };
  struct Case {
    const char* what;
    std::vector<CredentialAnswer> answers;
    ConsentOutcome want;
    std::vector<std::uint32_t> want_shown;  // the error each dialog showed
  } cases[] = {
      {"cancel", {CredentialAnswer::cancel()}, ConsentOutcome::kDeclined, {0}},
      {"the right password", {CredentialAnswer::enter("correct horse")}, ConsentOutcome::kConfirmed, {0}},
      {"wrong, then right", {wrong(), CredentialAnswer::enter("correct horse")}, ConsentOutcome::kConfirmed, {0, 1326}},
      {"wrong, then cancel: a cancel is no attempt", {wrong(), CredentialAnswer::cancel()}, ConsentOutcome::kDeclined,
       {0, 1326}},
      {"five wrong", {wrong(), wrong(), wrong(), wrong(), wrong()}, ConsentOutcome::kDeclined,
       {0, 1326, 1326, 1326, 1326}},
      {"four wrong, then right",
       {wrong(), wrong(), wrong(), wrong(), CredentialAnswer::enter("correct horse")}, ConsentOutcome::kConfirmed,
       {0, 1326, 1326, 1326, 1326}},
      {"another account's right password",
       {CredentialAnswer::enter_as("QUILLMERE-PC\\bob", "b0b"), CredentialAnswer::cancel()}, ConsentOutcome::kDeclined,
       {0, 1326}},
      {"the own name typed bare", {CredentialAnswer::enter_as("anna", "correct horse")}, ConsentOutcome::kConfirmed,
       {0}},
      {"the own name with the computer after an at sign",
       {CredentialAnswer::enter_as("anna@QUILLMERE-PC", "correct horse")}, ConsentOutcome::kConfirmed, {0}},
      {"the own name in another domain",
       {CredentialAnswer::enter_as("CORP\\anna", "correct horse"), CredentialAnswer::cancel()},
       ConsentOutcome::kDeclined, {0, 1326}},
  };
  for (const auto& c : cases) {
    const std::size_t before = prompts();
    for (const auto& a : c.answers) consent().answer_credentials(a);
    EXPECT_EQ(verify(), c.want) << c.what;
    const auto shown = shown_errors();
    EXPECT_EQ(std::vector<std::uint32_t>(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end()),
              c.want_shown)
        << c.what;
  }
  EXPECT_EQ(accounts().logon_attempts(), 18u) << "a cancel logs nobody on";
}

TEST_F(UserConsentTest, AnEmptyEntryConfirmsOnlyAnAccountWhosePasswordReallyIsBlank) {
  struct Case {
    const char* what;
    std::string user;                       // the signed-in user
    std::optional<std::string> password;    // theirs, as a test set it; none: never set
    bool blank_logons_refused;
    CredentialAnswer answer;
    ConsentOutcome want;
  } cases[] = {
      {"an account with a password", "anna", "correct horse", true, CredentialAnswer::enter(""),
       ConsentOutcome::kDeclined},
      {"an account whose password no one set", "carol", std::nullopt, true, CredentialAnswer::enter(""),
       ConsentOutcome::kDeclined},
      {"a blank password, refused for logons", "dave", "", true, CredentialAnswer::enter(""),
       ConsentOutcome::kConfirmed},
      {"a blank password, allowed for logons", "erin", "", false, CredentialAnswer::enter(""),
       ConsentOutcome::kConfirmed},
      {"a blank password, something typed", "frank", "", true, CredentialAnswer::enter("x"),
       ConsentOutcome::kDeclined},
      {"a blank password, the name with the computer after an at sign", "gina", "", true,
       CredentialAnswer::enter_as("gina@QUILLMERE-PC", ""), ConsentOutcome::kConfirmed},
      {"another account's blank password", "anna", "correct horse", true,
       CredentialAnswer::enter_as("QUILLMERE-PC\\guest", ""), ConsentOutcome::kDeclined},
  };
  for (const auto& c : cases) {
    desktop_.set_current_user(c.user);
    if (c.password) accounts().set_password(c.user, *c.password);
    accounts().set_blank_password_logons_refused(c.blank_logons_refused);
    consent().answer_credentials(c.answer);  // after a wrong attempt the user cancels
    EXPECT_EQ(verify(), c.want) << c.what;
  }
}

TEST_F(UserConsentTest, UnexpectedErrorsOfThePasswordDialogFail) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    CredentialAnswer answer;
    std::string warning;
  } cases[] = {
      {"the dialog cannot be shown", [] {}, CredentialAnswer::fail(os::kErrorNotEnoughMemory),
       "the password prompt could not be shown (8)"},
      {"the answer cannot be unpacked", [&] { consent().fail_unpack(os::kErrorNotEnoughMemory); },
       CredentialAnswer::enter("correct horse"),
       "the password could not be checked: Not enough memory resources are available to process this command. "
       "(0x80070008)"},
      {"the account is disabled", [&] { accounts().set_disabled("anna", true); },
       CredentialAnswer::enter("correct horse"),
       "the password could not be checked: This user can't sign in because this account is currently disabled. "
       "(0x80070533)"},
  };
  for (const auto& c : cases) {
    c.fault();
    testing::LogCapture log;
    consent().answer_credentials(c.answer);
    EXPECT_EQ(verify(), ConsentOutcome::kFailed) << c.what;
    EXPECT_TRUE(log.has(spdlog::level::warn, c.warning)) << c.what;
    consent().fail_unpack(std::nullopt);
    accounts().set_disabled("anna", false);
  }
}

TEST_F(UserConsentTest, EnteredPasswordIsWipedFromEveryBufferAfterEachAttempt) {
  consent().answer_credentials(CredentialAnswer::enter("Correct horse"));
  consent().answer_credentials(CredentialAnswer::enter_as("QUILLMERE-PC\\bob", "b0b"));
  consent().answer_credentials(CredentialAnswer::enter("correct horse"));
  EXPECT_EQ(verify(), ConsentOutcome::kConfirmed);
  consent().fail_unpack(os::kErrorInvalidParameter);
  consent().answer_credentials(CredentialAnswer::enter("correct horse"));
  EXPECT_EQ(verify(), ConsentOutcome::kFailed);
  const auto released = desktop_.memory().released();
  ASSERT_EQ(released.size(), 4u) << "each answer's block went back";
  for (const auto& block : released) {
    EXPECT_TRUE(block.wiped) << "a block of " << block.size << " bytes was released unwiped";
    EXPECT_TRUE(block.matching_call) << "released with CoTaskMemFree";
  }
  EXPECT_EQ(desktop_.memory().bad_releases(), 0u);
}

TEST_F(UserConsentTest, TheCallEntersAndLeavesTheMultithreadedApartmentOnlyWhenItCouldEnter) {
  const std::uint32_t thread = desktop_.threads().current_thread_id();
  EXPECT_EQ(verify(), ConsentOutcome::kDeclined);
  auto record = desktop_.com().apartment_of(thread);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->apartment, os::Apartment::kMultiThreaded);
  EXPECT_EQ(record->initialisations, 1u);
  EXPECT_EQ(record->uninitialisations, 1u);

  desktop_.com().set_initialize_failure(os::kRpcEChangedMode);
  EXPECT_EQ(verify(), ConsentOutcome::kDeclined);
  record = desktop_.com().apartment_of(thread);
  EXPECT_EQ(record->uninitialisations, 1u);
  EXPECT_EQ(record->unbalanced, 0u);
}

TEST_F(UserConsentTest, WithoutAPromptHostTheAnchorOwnsTheDialogs) {
  windows().set_creation_failure(os::kErrorNotEnoughQuota);
  consent().set_hello_availability(os::kAvailabilityAvailable);
  consent().answer_hello(os::kVerificationNotConfiguredForUser);
  EXPECT_EQ(verify(), ConsentOutcome::kDeclined);
  windows().set_creation_failure(std::nullopt);
  ASSERT_EQ(consent().hello_requests().size(), 1u);
  EXPECT_EQ(consent().hello_requests()[0].owner, anchor_);
  ASSERT_EQ(prompts(), 1u);
  EXPECT_EQ(consent().credential_prompts()[0].owner, anchor_);
  EXPECT_TRUE(log_.contains("the prompt host window could not be created"));
}

TEST_F(UserConsentTest, TwoRequestsAtOnceEachHaveTheirOwnHost) {
  consent().answer_credentials(CredentialAnswer::enter("correct horse"));
  consent().answer_credentials(CredentialAnswer::enter("correct horse"));
  ConsentOutcome other = ConsentOutcome::kFailed;
  std::thread worker([&] { other = verify_user_presence(system_, anchor_, kMessage); });
  const ConsentOutcome here = verify_user_presence(system_, anchor_, kMessage);
  worker.join();
  EXPECT_EQ(here, ConsentOutcome::kConfirmed);
  EXPECT_EQ(other, ConsentOutcome::kConfirmed);
  EXPECT_EQ(windows().find_window_ex(0, 0, "Quillmere.PromptHost", std::nullopt), 0u);
}

}  // namespace
}  // namespace qm::platform
