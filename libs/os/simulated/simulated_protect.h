#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "os/protect.h"

namespace qm::os {

class Desktop;

// Data is sealed under a secret kept for the signed-in user under the desktop's state folder,
// with the caller's entropy bound in, so a blob opens only for the same user and entropy. The
// output lies in a block of the desktop's memory (allocated as LocalAlloc would), written there
// directly: the unsealed bytes pass through no other buffer of the system.
class SimulatedProtect final : public Protect {
 public:
  explicit SimulatedProtect(Desktop& desktop) : desktop_(desktop) {}

  std::expected<SystemBuffer, std::uint32_t> crypt_protect_data(ByteView data, ByteView entropy,
                                                                std::uint32_t flags) override;
  std::expected<SystemBuffer, std::uint32_t> crypt_unprotect_data(ByteView blob, ByteView entropy,
                                                                  std::uint32_t flags) override;
  std::expected<SystemBuffer, std::int32_t> ncrypt_unprotect_secret(ByteView blob, std::uint32_t flags) override;
  void local_free(SystemBuffer buffer) override;

  // What the system writes for the signed-in user when it protects data (the pinned clipboard
  // items' files): a blob only that user's unprotect opens.
  Bytes ncrypt_protect_secret(ByteView data);

  // Removes the signed-in user's secret once what it sealed is sealed some other way: every blob
  // it sealed can never be unprotected again, and the next call makes a new one. True when there
  // was one.
  std::expected<bool, std::error_code> remove_user_secret();

  // Makes every following call fail with `error` (as an unavailable protection service would)
  // until cleared with std::nullopt.
  void set_failure(std::optional<std::uint32_t> error);
  // The flags of the latest call.
  std::uint32_t last_flags() const { return last_flags_; }

 private:
  std::filesystem::path user_secret_path() const;
  std::expected<Bytes, std::uint32_t> user_secret();
  std::optional<std::uint32_t> injected_failure() const;

  Desktop& desktop_;
  std::atomic<std::int64_t> failure_{-1};
  std::atomic<std::uint32_t> last_flags_{0};
  std::mutex secret_mutex_;
};

}  // namespace qm::os
