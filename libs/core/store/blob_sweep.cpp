#include "core/store/blob_sweep.h"

#include <set>
#include <string>
#include <system_error>

#include "base/ascii.h"
#include "base/log.h"
#include "core/store/clip_store.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

log::Logger& startup_log() { return log::get("quillmere_lib::startup"); }

// The file name a stored path ends in; stored paths may come from a Windows profile.
std::string file_name_of(std::string_view stored_path) {
  auto cut = stored_path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? stored_path : stored_path.substr(cut + 1));
}

enum class Verdict { keep, remove };

Verdict judge(const fs::directory_entry& entry, const std::set<std::string>& referenced) {
  std::error_code ec;
  const std::string name = entry.path().filename().string();
  // What an interrupted write left: nothing writes payloads while the sweep runs.
  if (name.ends_with(".tmp"))
    return entry.symlink_status(ec).type() == fs::file_type::directory || ec ? Verdict::keep : Verdict::remove;
  std::string extension = entry.path().extension().string();
  if (!equals_ascii_ci(extension, ".bin")) return Verdict::keep;
  if (referenced.contains(name)) return Verdict::keep;
  if (entry.is_directory(ec) || ec) return Verdict::keep;
  return Verdict::remove;
}

}  // namespace

std::size_t sweep_blob_folder(ClipStore& store, const fs::path& blobs_dir) {
  auto stored = store.blob_paths();
  if (!stored) {
    startup_log().warn("sweeping the blob folder failed: {}", stored.error().text());
    return 0;
  }
  std::set<std::string> referenced;
  for (const auto& path : *stored) referenced.insert(file_name_of(path));

  std::error_code ec;
  fs::directory_iterator it(blobs_dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return 0;
  if (ec) {
    startup_log().warn("sweeping the blob folder failed: {}", ec.message());
    return 0;
  }
  std::size_t removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the listing cannot go on; what was judged so far stands
    if (judge(*it, referenced) == Verdict::keep) continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone) && !gone) ++removed;
  }
  if (removed > 0) startup_log().info("removed {} blob file(s) no clip points at", removed);
  return removed;
}

}  // namespace qm
