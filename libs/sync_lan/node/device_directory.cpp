#include "sync_lan/node/device_directory.h"

namespace qm::sync_lan {

namespace {

class NoDevices final : public DeviceDirectory {
 public:
  std::optional<noise::Key> public_key_of(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> device_id_of_key(const noise::Key&) const override { return std::nullopt; }
  std::optional<std::string> device_id_of_endpoint(std::string_view) const override { return std::nullopt; }
  std::optional<DeviceAddress> address_of(std::string_view) const override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<const DeviceDirectory> empty_device_directory() {
  static const auto none = std::make_shared<const NoDevices>();
  return none;
}

}  // namespace qm::sync_lan
