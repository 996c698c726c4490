#include "platform/user_consent/user_consent.h"

#include <chrono>
#include <optional>
#include <thread>

#include "base/expected_macros.h"
#include "base/log.h"
#include "os/com.h"
#include "os/consent.h"
#include "os/system_errors.h"
#include "os/windows.h"
#include "platform/prompt_host/prompt_host.h"
#include "platform/user_consent/password_prompt.h"
#include "platform/user_consent/wait_async_operation.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::user_consent";
// How long, and how often, to look for a Windows Hello dialog that opened without an owner.
constexpr auto kDialogSearch = std::chrono::seconds(3);
constexpr auto kDialogSearchPause = std::chrono::milliseconds(50);

log::Logger& logger() { return log::get(kLogTarget); }

using Answer = std::expected<std::uint32_t, std::int32_t>;

std::int64_t ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

Answer answer_of(std::expected<std::shared_ptr<os::AsyncOperation>, std::int32_t> operation) {
  QM_TRY(operation);
  return wait_async_operation(**operation);
}

// A dialog without an owner may open behind other windows: bring it to the front once it shows.
void bring_unowned_dialog_to_front(os::Windows& windows) {
  const auto deadline = std::chrono::steady_clock::now() + kDialogSearch;
  while (true) {
    if (os::Hwnd dialog = windows.find_window_ex(0, 0, os::kCredentialDialogClass, std::nullopt)) {
      (void)windows.set_foreground_window(dialog);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kDialogSearchPause);
  }
}

// Verified confirms; busy, out of retries and cancelled decline; the rest leaves it to the
// password dialog.
std::optional<ConsentOutcome> outcome_of(std::uint32_t result) {
  switch (result) {
    case os::kVerificationVerified:
      return ConsentOutcome::kConfirmed;
    case os::kVerificationDeviceBusy:
    case os::kVerificationRetriesExhausted:
    case os::kVerificationCanceled:
      return ConsentOutcome::kDeclined;
    default:
      return std::nullopt;
  }
}

// Windows Hello, for the owner window and else without one; none sends the user on to the
// password dialog.
std::optional<ConsentOutcome> ask_windows_hello(const ConsentSystem& system, os::Hwnd owner, std::string_view message) {
  Answer availability = answer_of(system.consent.check_availability_async());
  if (!availability) {
    logger().warn("could not ask whether Windows Hello is available: {}", os::hresult_text(availability.error()));
    return std::nullopt;
  }
  if (*availability != os::kAvailabilityAvailable) {
    logger().info("Windows Hello is not available ({})", *availability);
    return std::nullopt;
  }
  const auto asked = std::chrono::steady_clock::now();
  Answer answer = answer_of(system.consent.request_verification_for_window_async(owner, message));
  if (answer) {
    logger().info("Windows Hello asked for a window, answered after {} ms", ms_since(asked));
    return outcome_of(*answer);
  }
  logger().info("Windows Hello for a window is not there ({}) after {} ms, asking without one",
                os::hresult_text(answer.error()), ms_since(asked));
  auto request = system.consent.request_verification_async(message);
  if (request) bring_unowned_dialog_to_front(system.windows);
  answer = answer_of(std::move(request));
  if (!answer) {
    logger().warn("Windows Hello failed: {}", os::hresult_text(answer.error()));
    return std::nullopt;
  }
  return outcome_of(*answer);
}

}  // namespace

ConsentOutcome verify_user_presence(const ConsentSystem& system, std::uint64_t anchor, std::string_view message) {
  const std::int32_t com = system.com.co_initialize_ex(os::kCoinitMultithreaded);
  const bool com_entered = com == os::kSOk || com == os::kSFalse;
  PromptHost host = start_prompt_host({system.threads, system.windows, system.monitors}, anchor);
  const os::Hwnd owner = host.window().value_or(anchor);
  std::optional<ConsentOutcome> outcome = ask_windows_hello(system, owner, message);
  if (!outcome) outcome = ask_password(system, owner, message);
  stop_prompt_host(host);
  if (com_entered) system.com.co_uninitialize();
  return *outcome;
}

}  // namespace qm::platform
