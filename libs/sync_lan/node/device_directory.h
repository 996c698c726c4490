#pragma once

// What the node may ask about the paired devices: the sync service answers from its list of
// them, comparing texts and keys byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync_protocol/noise/noise_primitives.h"

namespace qm::sync_lan {

// Where a paired device was last known to be: its endpoint id text and its relay, if any.
struct DeviceAddress {
  std::string endpoint_id;
  std::optional<std::string> relay_url;
  bool operator==(const DeviceAddress&) const = default;
};

class DeviceDirectory {
 public:
  virtual ~DeviceDirectory() = default;
  virtual std::optional<noise::Key> public_key_of(std::string_view device_id) const = 0;
  virtual std::optional<std::string> device_id_of_key(const noise::Key& key) const = 0;
  // None for an empty text.
  virtual std::optional<std::string> device_id_of_endpoint(std::string_view endpoint_id) const = 0;
  // None when the device's stored endpoint id is empty.
  virtual std::optional<DeviceAddress> address_of(std::string_view device_id) const = 0;
};

// A directory of no devices: the node's until the service hands it its own.
std::shared_ptr<const DeviceDirectory> empty_device_directory();

}  // namespace qm::sync_lan
