#pragma once

#include <cstdint>
#include <string_view>

namespace qm::os {
class Accounts;
class Com;
class Consent;
class Monitors;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kConsentCaption = "Quillmere";

enum class ConsentOutcome : std::uint8_t {
  // Windows Hello verified the user, or the current account's password was entered.
  kConfirmed = 0,
  // The user cancelled, Windows Hello was busy or out of retries, or five passwords were wrong.
  kDeclined = 1,
  // A dialog could not be shown, or checking a password ended in an unexpected error.
  kFailed = 2,
};

// What the consent request uses of the system.
struct ConsentSystem {
  os::Threads& threads;
  os::Windows& windows;
  os::Monitors& monitors;
  os::Com& com;
  os::Consent& consent;
  os::Accounts& accounts;
};

// Asks the person at the computer to prove they are the signed-in user before masked content is
// shown or exported: Windows Hello when it is set up and usable, else the credential dialog for
// the current account checked by a local logon. The dialogs show `message` (the caller's, in the
// user's language) and are owned by a prompt host on the monitor nearest `anchor`. Blocks the
// calling thread until the user answered; every problem ends in an outcome.
ConsentOutcome verify_user_presence(const ConsentSystem& system, std::uint64_t anchor, std::string_view message);

}  // namespace qm::platform
