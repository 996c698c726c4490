#include "os/simulated/simulated_consent.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_accounts.h"
#include "os/simulated/simulated_async_operation.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

// The system's credential broker, whose windows the dialogs are.
constexpr std::uint32_t kBrokerProcessId = 7316;
constexpr std::int32_t kDialogWidth = 456;
constexpr std::int32_t kDialogHeight = 412;
constexpr std::string_view kHelloTitle = "Windows Security";
constexpr std::size_t kUnits = sizeof(char16_t);
// How the stand-in's packed credentials keep the password from lying there in the clear.
constexpr char16_t kProtectMask = 0x5A3C;

void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(at[i]) << (8 * i);
  return v;
}

void put_units(std::uint8_t* at, std::u16string_view text, char16_t mask) {
  for (char16_t u : text) {
    char16_t m = static_cast<char16_t>(u ^ mask);
    at[0] = static_cast<std::uint8_t>(m);
    at[1] = static_cast<std::uint8_t>(m >> 8);
    at += kUnits;
  }
}

// Copies `count` packed units (unmasked with `mask`) into `out` with a NUL after them.
bool take_units(const std::uint8_t* at, std::size_t count, char16_t mask, std::span<char16_t> out) {
  if (out.size() < count + 1) return false;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<char16_t>((at[2 * i] | (at[2 * i + 1] << 8)) ^ mask);
  out[count] = 0;
  return true;
}

bool put_text(std::u16string_view text, std::span<char16_t> out) {
  if (out.size() < text.size() + 1) return false;
  std::copy(text.begin(), text.end(), out.begin());
  out[text.size()] = 0;
  return true;
}

}  // namespace

SimulatedConsent::SimulatedConsent(Desktop& desktop) : desktop_(desktop) {}

// A dialog window of the broker, centred in the work area of its owner's monitor.
Hwnd SimulatedConsent::open_dialog(Hwnd owner, std::string_view title, Rect* placed) {
  SimulatedMonitors& monitors = desktop_.monitors();
  Hmonitor monitor = owner ? monitors.monitor_from_window(owner, kMonitorDefaultToNearest) : monitors.primary_monitor();
  Rect work{0, 0, kDialogWidth, kDialogHeight};
  if (auto info = monitors.get_monitor_info(monitor)) work = info->work;
  const std::int32_t left = work.left + (work.width() - kDialogWidth) / 2;
  const std::int32_t top = work.top + (work.height() - kDialogHeight) / 2;
  Rect rect{left, top, left + kDialogWidth, top + kDialogHeight};
  if (placed) *placed = rect;
  return desktop_.windows().create_foreign_window({.process_id = kBrokerProcessId,
                                                   .class_name = std::string(kCredentialDialogClass),
                                                   .title = std::string(title),
                                                   .ex_style = kWsExTopmost,
                                                   .rect = rect,
                                                   .owner = owner});
}

std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> SimulatedConsent::check_availability_async() {
  std::lock_guard lock(mutex_);
  ++availability_checks_;
  if (availability_failure_) return std::unexpected(*availability_failure_);
  const std::uint32_t availability = availability_;
  return std::make_shared<SimulatedAsyncOperation>([availability] { return availability; }, true);
}

std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> SimulatedConsent::request_verification_for_window_async(
    Hwnd owner, std::string_view message) {
  if (!desktop_.windows().is_window(owner)) return std::unexpected(kEInvalidArg);
  return request(true, owner, message);
}

std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> SimulatedConsent::request_verification_async(
    std::string_view message) {
  return request(false, 0, message);
}

std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> SimulatedConsent::request(bool for_window, Hwnd owner,
                                                                                       std::string_view message) {
  std::optional<std::int32_t> operation_error;
  bool with_window = true;
  {
    std::lock_guard lock(mutex_);
    const std::optional<Failure>& failure = for_window ? window_failure_ : windowless_failure_;
    if (failure && failure->where == RequestFailure::kCall) return std::unexpected(failure->hresult);
    if (failure) operation_error = failure->hresult;
    with_window = for_window || unowned_dialog_has_window_;
  }
  Hwnd dialog = !operation_error && with_window ? open_dialog(owner, kHelloTitle, nullptr) : 0;
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    index = requests_.size();
    requests_.push_back({for_window, owner, std::string(message), dialog});
  }
  return std::make_shared<SimulatedAsyncOperation>(
      [this, index, operation_error] { return settle_request(index, operation_error); }, false);
}

// The user answers the dialog: it closes, and the operation ends.
std::expected<std::uint32_t, std::int32_t> SimulatedConsent::settle_request(std::size_t index,
                                                                          std::optional<std::int32_t> operation_error) {
  if (operation_error) return std::unexpected(*operation_error);
  SimulatedWindows& windows = desktop_.windows();
  Hwnd dialog = 0;
  std::uint32_t result = kVerificationCanceled;
  {
    std::lock_guard lock(mutex_);
    if (!hello_answers_.empty()) {
      result = hello_answers_.front();
      hello_answers_.pop_front();
    }
    dialog = requests_[index].dialog;
  }
  const bool in_front = dialog && windows.get_foreground_window() == dialog;
  if (dialog) windows.destroy_foreign_window(dialog);
  std::lock_guard lock(mutex_);
  HelloRequest& request = requests_[index];
  request.answered = true;
  request.result = result;
  request.answered_in_front = in_front;
  return result;
}

std::expected<SystemBuffer, std::uint32_t> SimulatedConsent::cred_ui_prompt_for_windows_credentials(
    const CredUiInfo& info, std::uint32_t auth_error, std::uint32_t auth_package, std::uint32_t flags) {
  if (info.size != 40) return std::unexpected(kErrorInvalidParameter);
  if (info.parent && !desktop_.windows().is_window(info.parent)) return std::unexpected(kErrorInvalidWindowHandle);
  CredentialAnswer answer;
  {
    std::lock_guard lock(mutex_);
    if (!credential_answers_.empty()) {
      answer = std::move(credential_answers_.front());
      credential_answers_.pop_front();
    }
  }
  if (answer.kind == CredentialAnswer::Kind::kFail) return std::unexpected(answer.error);
  CredentialPrompt prompt{info.parent, info.message, info.caption, auth_error, auth_package, flags, 0, {}};
  prompt.dialog = open_dialog(info.parent, info.caption, &prompt.rect);
  desktop_.windows().destroy_foreign_window(prompt.dialog);  // the user answered it
  {
    std::lock_guard lock(mutex_);
    prompts_.push_back(prompt);
  }
  if (answer.kind == CredentialAnswer::Kind::kCancel) return std::unexpected(kErrorCancelled);

  // Packed: the name's length and units, then the password's, masked.
  const std::string offered = desktop_.accounts().computer_name() + "\\" + desktop_.current_user();
  const std::u16string user = utf16_from_utf8(answer.user.value_or(offered));
  std::u16string password = utf16_from_utf8(answer.password);
  OPENSSL_cleanse(answer.password.data(), answer.password.size());
  SystemBuffer packed =
      desktop_.memory().allocate(Allocator::kCoTaskMem, 8 + kUnits * (user.size() + password.size()));
  std::uint8_t* at = packed.bytes.data();
  put_u32(at, static_cast<std::uint32_t>(user.size()));
  put_units(at + 4, user, 0);
  at += 4 + kUnits * user.size();
  put_u32(at, static_cast<std::uint32_t>(password.size()));
  put_units(at + 4, password, kProtectMask);
  OPENSSL_cleanse(password.data(), kUnits * password.size());
  return packed;
}

std::expected<void, std::uint32_t> SimulatedConsent::cred_unpack_authentication_buffer(std::uint32_t flags,
                                                                                      ByteView packed,
                                                                                      std::span<char16_t> user,
                                                                                      std::span<char16_t> domain,
                                                                                      std::span<char16_t> password) {
  {
    std::lock_guard lock(mutex_);
    if (unpack_failure_) return std::unexpected(*unpack_failure_);
  }
  if (packed.size() < 4) return std::unexpected(kErrorInvalidParameter);
  const std::size_t user_units = get_u32(packed.data());
  const std::size_t password_at = 4 + kUnits * user_units;
  if (packed.size() < password_at + 4) return std::unexpected(kErrorInvalidParameter);
  const std::size_t password_units = get_u32(packed.data() + password_at);
  if (packed.size() != password_at + 4 + kUnits * password_units) return std::unexpected(kErrorInvalidParameter);
  // Without the flag the password stays protected, as the system leaves it.
  const char16_t mask = (flags & kCredPackProtectedCredentials) ? kProtectMask : 0;
  if (!take_units(packed.data() + 4, user_units, 0, user) || !put_text(u"", domain) ||
      !take_units(packed.data() + password_at + 4, password_units, mask, password))
    return std::unexpected(kErrorInsufficientBuffer);
  return {};
}

std::expected<void, std::uint32_t> SimulatedConsent::cred_ui_parse_user_name(std::u16string_view name,
                                                                             std::span<char16_t> user,
                                                                             std::span<char16_t> domain) {
  if (name.empty()) return std::unexpected(kErrorInvalidParameter);
  std::u16string_view user_part = name;
  std::u16string_view domain_part;
  if (auto slash = name.find(u'\\'); slash != std::u16string_view::npos) {
    domain_part = name.substr(0, slash);
    user_part = name.substr(slash + 1);
    if (domain_part.empty() || user_part.empty()) return std::unexpected(kErrorInvalidAccountName);
  } else if (name.find(u'@') == std::u16string_view::npos) {
    return std::unexpected(kErrorInvalidAccountName);
  }
  if (!put_text(user_part, user) || !put_text(domain_part, domain)) return std::unexpected(kErrorInsufficientBuffer);
  return {};
}

void SimulatedConsent::co_task_mem_free(SystemBuffer buffer) { desktop_.memory().release(buffer, Allocator::kCoTaskMem); }

void SimulatedConsent::set_hello_availability(std::uint32_t availability) {
  std::lock_guard lock(mutex_);
  availability_ = availability;
}

void SimulatedConsent::fail_hello_availability(std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  availability_failure_ = hresult;
}

void SimulatedConsent::answer_hello(std::uint32_t result) {
  std::lock_guard lock(mutex_);
  hello_answers_.push_back(result);
}

void SimulatedConsent::fail_hello_for_window(std::optional<std::int32_t> hresult, RequestFailure where) {
  std::lock_guard lock(mutex_);
  window_failure_ = hresult ? std::optional<Failure>(Failure{*hresult, where}) : std::nullopt;
}

void SimulatedConsent::fail_hello_without_window(std::optional<std::int32_t> hresult, RequestFailure where) {
  std::lock_guard lock(mutex_);
  windowless_failure_ = hresult ? std::optional<Failure>(Failure{*hresult, where}) : std::nullopt;
}

void SimulatedConsent::set_unowned_dialog_has_window(bool has_window) {
  std::lock_guard lock(mutex_);
  unowned_dialog_has_window_ = has_window;
}

void SimulatedConsent::answer_credentials(CredentialAnswer answer) {
  std::lock_guard lock(mutex_);
  credential_answers_.push_back(std::move(answer));
}

void SimulatedConsent::fail_unpack(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  unpack_failure_ = error;
}

std::size_t SimulatedConsent::availability_checks() const {
  std::lock_guard lock(mutex_);
  return availability_checks_;
}

std::vector<HelloRequest> SimulatedConsent::hello_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<CredentialPrompt> SimulatedConsent::credential_prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

}  // namespace qm::os
