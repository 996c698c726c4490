#include "platform/automation/page_address.h"

#include "os/com.h"

namespace qm::platform {

namespace {

// Leaves the apartment on every path when entering it succeeded.
class ApartmentScope {
 public:
  explicit ApartmentScope(os::Com& com) : com_(com), entered_(com.co_initialize_ex(os::kCoinitApartmentThreaded) >= 0) {}
  ~ApartmentScope() {
    if (entered_) com_.co_uninitialize();
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;

 private:
  os::Com& com_;
  bool entered_;
};

}  // namespace

std::optional<std::string> PageAddressReader::page_address_of_window(std::optional<std::uint64_t> window,
                                                                     std::string_view process_name) const {
  const BrowserFamily family = browser_family_of_process(process_name);
  if (family == BrowserFamily::kOther || !window) return std::nullopt;
  ApartmentScope apartment(com_);
  auto automation = create_ui_automation(automation_, kAddressBarCallTimeoutMs);
  if (!automation) return std::nullopt;
  auto element = read_address_bar(*automation, windows_, *window, family, now_);
  if (!element) return std::nullopt;
  return address_bar_value(*automation, *element);
}

}  // namespace qm::platform
