#include "core/store/received_sweep.h"

#include <string>
#include <system_error>
#include <vector>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/log.h"
#include "core/store/clip_store.h"
#include "base/expected_macros.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

log::Logger& received_sweep_log() { return log::get("quillmere_lib::startup"); }

// Every path the files clips list; none when one list cannot be read or the cap was reached,
// since then a folder that looks unlisted may still be listed.
struct ListedPaths {
  std::vector<fs::path> paths;
  bool complete = true;
};

std::expected<ListedPaths, StoreError> listed_received_paths(ClipStore& store, std::uint64_t cap) {
  ClipQuery query;
  query.kind = ClipKind::Files;
  query.limit = cap;
  query.offset = 0;
  QM_ASSIGN_OR_RETURN(auto clips, store.query_clips(query));
  ListedPaths out;
  out.complete = clips.size() < cap;
  for (const Clip& clip : clips) {
    auto node = json::parse(clip.content);
    if (!node) {
      out.complete = false;
      continue;
    }
    auto list = json::read_string_list(*node);
    if (!list) {
      out.complete = false;
      continue;
    }
    for (const std::string& path : *list) out.paths.emplace_back(fs::path(path).lexically_normal());
  }
  return out;
}

// The folder's path is a leading part of the listed path, component by component.
bool lies_inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

bool is_listed(const fs::path& folder, const std::vector<fs::path>& paths) {
  const fs::path normal = folder.lexically_normal();
  for (const fs::path& path : paths) {
    if (lies_inside(normal, path)) return true;
  }
  return false;
}

}  // namespace

std::size_t sweep_received_folder(ClipStore& store, const fs::path& received_dir, std::uint64_t clip_cap) {
  auto listed = listed_received_paths(store, clip_cap);
  if (!listed) {
    received_sweep_log().warn("reading the files clips failed: {}", listed.error().text());
    return 0;
  }
  std::error_code ec;
  fs::directory_iterator it(received_dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return 0;
  if (ec) {
    received_sweep_log().warn("sweeping the received files failed: {}", ec.message());
    return 0;
  }
  std::size_t removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const std::string name = it->path().filename().string();
    bool remove = false;
    if (status.type() == fs::file_type::directory) {
      remove = listed->complete && !is_listed(it->path(), listed->paths);
    } else {
      remove = name.starts_with(".part-");
    }
    if (!remove) continue;
    fs::remove_all(it->path(), ec);
    if (ec) break;
    ++removed;
  }
  if (ec) {
    received_sweep_log().warn("sweeping the received files failed: {}", ec.message());
    return removed;
  }
  if (!listed->complete) {
    received_sweep_log().warn("kept every received folder: not every files clip could be read");
  }
  if (removed > 0) received_sweep_log().info("removed {} received file folder(s) no clip points at", removed);
  return removed;
}

}  // namespace qm
