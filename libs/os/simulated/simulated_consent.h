#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/consent.h"

namespace qm::os {

class Desktop;

// What the person at the computer does in one credential dialog.
struct CredentialAnswer {
  enum class Kind { kEnter, kCancel, kFail };
  Kind kind = Kind::kCancel;
  // kEnter: the name as typed; none keeps the offered account, "COMPUTER\user".
  std::optional<std::string> user;
  std::string password;
  // kFail: what the call answers instead of showing the dialog.
  std::uint32_t error = 0;

  static CredentialAnswer enter(std::string password) { return {Kind::kEnter, std::nullopt, std::move(password)}; }
  static CredentialAnswer enter_as(std::string user, std::string password) {
    return {Kind::kEnter, std::move(user), std::move(password)};
  }
  static CredentialAnswer cancel() { return {}; }
  static CredentialAnswer fail(std::uint32_t error) { return {Kind::kFail, std::nullopt, {}, error}; }
};

// Where a scripted failure of a consent request shows: the call itself, or the operation it
// started, which then ends in the error.
enum class RequestFailure { kCall, kOperation };

// One consent request the program made, as the system saw it.
struct HelloRequest {
  bool for_window = false;
  Hwnd owner = 0;
  std::string message;
  Hwnd dialog = 0;  // its window; 0 when it showed none
  bool answered = false;
  std::uint32_t result = 0;
  // The dialog was the foreground window when the user answered it.
  bool answered_in_front = false;
};

// One credential dialog the program showed.
struct CredentialPrompt {
  Hwnd owner = 0;
  std::string message;
  std::string caption;
  std::uint32_t auth_error = 0;
  std::uint32_t auth_package = 0;
  std::uint32_t flags = 0;
  Hwnd dialog = 0;
  Rect rect;  // the dialog window's, centred on its owner's monitor
};

// The consent verifier and the credential dialog of the simulated desktop, answered as a test
// scripts the person at the computer; nothing ever waits for a real person. Dialogs are windows
// of the system's credential broker on the desktop's windows, there while the user answers:
// - the verifier is unavailable (no device) until a test makes it available; a request's
//   dialog is answered when the program waits for the answer, Canceled unless scripted;
// - a request for a window gets a dialog owned by that window; one without a window gets an
//   unowned dialog, which does not come to the front by itself;
// - a credential dialog is cancelled unless scripted; what the user enters comes back packed,
//   the password protected, in a block the program must wipe and release.
class SimulatedConsent final : public Consent {
 public:
  explicit SimulatedConsent(Desktop& desktop);

  std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> check_availability_async() override;
  std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> request_verification_for_window_async(
      Hwnd owner, std::string_view message) override;
  std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> request_verification_async(
      std::string_view message) override;
  std::expected<SystemBuffer, std::uint32_t> cred_ui_prompt_for_windows_credentials(const CredUiInfo& info,
                                                                                    std::uint32_t auth_error,
                                                                                    std::uint32_t auth_package,
                                                                                    std::uint32_t flags) override;
  std::expected<void, std::uint32_t> cred_unpack_authentication_buffer(std::uint32_t flags, ByteView packed,
                                                                      std::span<char16_t> user,
                                                                      std::span<char16_t> domain,
                                                                      std::span<char16_t> password) override;
  std::expected<void, std::uint32_t> cred_ui_parse_user_name(std::u16string_view name, std::span<char16_t> user,
                                                             std::span<char16_t> domain) override;
  void co_task_mem_free(SystemBuffer buffer) override;

  // The verifier and the user.
  void set_hello_availability(std::uint32_t availability);
  // The availability check fails with `hresult` (no such runtime class, a broken service).
  void fail_hello_availability(std::optional<std::int32_t> hresult);
  void answer_hello(std::uint32_t result);
  void fail_hello_for_window(std::optional<std::int32_t> hresult, RequestFailure where = RequestFailure::kCall);
  void fail_hello_without_window(std::optional<std::int32_t> hresult, RequestFailure where = RequestFailure::kCall);
  // Whether a request without a window shows a dialog window one can find (on by default).
  void set_unowned_dialog_has_window(bool has_window);
  void answer_credentials(CredentialAnswer answer);
  // Unpacking fails with `error` until cleared.
  void fail_unpack(std::optional<std::uint32_t> error);

  // Observing.
  std::size_t availability_checks() const;
  std::vector<HelloRequest> hello_requests() const;
  std::vector<CredentialPrompt> credential_prompts() const;

 private:
  struct Failure {
    std::int32_t hresult;
    RequestFailure where;
  };
  std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> request(bool for_window, Hwnd owner,
                                                                       std::string_view message);
  std::expected<std::uint32_t, std::int32_t> settle_request(std::size_t index, std::optional<std::int32_t> operation_error);
  Hwnd open_dialog(Hwnd owner, std::string_view title, Rect* placed);

  Desktop& desktop_;
  mutable std::mutex mutex_;
  std::uint32_t availability_ = kAvailabilityDeviceNotPresent;
  std::optional<std::int32_t> availability_failure_;
  std::optional<Failure> window_failure_;
  std::optional<Failure> windowless_failure_;
  bool unowned_dialog_has_window_ = true;
  std::deque<std::uint32_t> hello_answers_;
  std::deque<CredentialAnswer> credential_answers_;
  std::optional<std::uint32_t> unpack_failure_;
  std::size_t availability_checks_ = 0;
  std::vector<HelloRequest> requests_;
  std::vector<CredentialPrompt> prompts_;
};

}  // namespace qm::os
