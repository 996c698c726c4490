#include "os/simulated/simulated_machine.h"

#include <unistd.h>

#include <array>

#include "base/utf16.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::size_t kNetbiosNameLength = 15;

std::string host_name() {
  std::array<char, 256> buffer{};
  if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return "QUILLMERE-PC";
  std::string name(buffer.data());
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (name.size() > kNetbiosNameLength) name.resize(kNetbiosNameLength);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name.empty() ? "QUILLMERE-PC" : name;
}

}  // namespace

SimulatedMachine::SimulatedMachine() : name_(host_name()) {}

std::expected<std::string, std::uint32_t> SimulatedMachine::get_computer_name(std::uint32_t capacity) const {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  if (utf16_from_utf8(name_).size() + 1 > capacity) return std::unexpected(kErrorBufferOverflow);
  return name_;
}

void SimulatedMachine::set_computer_name(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

std::string SimulatedMachine::get_system_windows_directory() const {
  std::lock_guard lock(mutex_);
  return windows_directory_;
}

void SimulatedMachine::set_windows_directory(std::string folder) {
  std::lock_guard lock(mutex_);
  windows_directory_ = std::move(folder);
}

void SimulatedMachine::set_name_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  failure_ = error;
}

}  // namespace qm::os
