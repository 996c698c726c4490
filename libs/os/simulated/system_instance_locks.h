#pragma once

#include "os/instance_locks.h"

namespace qm::os {

// The machine's own instance locks, which the stand-in passes through: Unix-domain sockets in the
// abstract namespace (SO_PEERCRED for the peer), flock on the file.
class SystemInstanceLocks final : public InstanceLocks {
 public:
  std::uint32_t user_id() const override;
  std::int64_t process_id() const override;
  std::expected<std::unique_ptr<LocalListener>, int> listen(std::string_view name) override;
  std::expected<std::unique_ptr<LocalConnection>, int> connect(std::string_view name) override;
  std::expected<std::unique_ptr<FileLock>, int> lock_file(const std::filesystem::path& path) override;
  std::string read_note(const std::filesystem::path& path) override;
};

}  // namespace qm::os
