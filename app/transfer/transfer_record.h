#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/bundle/bundle.h"

namespace qm::app {

// The export file the transfer page picked and, once the password fitted, the bundle opened from
// it, held between the page's commands until the import takes it or the page is left. The lock is
// held only to copy or replace what is held: never while a file is read, a key derived or a dialog
// shown.
class PendingImport {
 public:
  struct Held {
    std::filesystem::path path;
    std::shared_ptr<const Bundle> bundle;  // none: picked, not yet opened
  };

  // Holds `path` alone, dropping whatever was held.
  void pick(std::filesystem::path path);
  // Drops whatever is held.
  void forget();
  std::optional<Held> held() const;
  // Holds `bundle` with the held path when that is still `path`; false, dropping the bundle, when
  // the page forgot the file or picked another one meanwhile.
  bool open(const std::filesystem::path& path, std::shared_ptr<const Bundle> bundle);
  // Drops what is held when it is still `bundle`: a file picked again during the import stays.
  void imported(const std::shared_ptr<const Bundle>& bundle);

 private:
  mutable std::mutex mutex_;
  std::optional<Held> held_;
};

// The transfer subsystem's record.
struct TransferRecord {
  static constexpr std::string_view kStateName = "the transfer state";
  std::shared_ptr<PendingImport> pending = std::make_shared<PendingImport>();
  // The data folder: the log export packs its "logs" folder.
  std::filesystem::path data_dir;
};


}  // namespace qm::app
