#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class AppIconExtractor;

// The program icons the pages show, as PNG data URLs by the program's key (its name trimmed and
// lower-cased): taken from a PNG file in `folder` ("icons" in the data folder) or extracted from
// the program's executable, which writes that file. One per run, shared; any thread.
//
// The lock guards the entries only while they are read or changed: a program's icon is extracted
// and its file read and written outside it, with the key marked in flight meanwhile, so that the
// pages' snapshot never waits for an extraction and no program is extracted twice at once.
class AppIconStore {
 public:
  AppIconStore(std::filesystem::path folder, std::shared_ptr<const AppIconExtractor> extractor);

  // Makes sure the program's key has an entry (an icon, or the fact that it has none). Without
  // a usable program path the icon can only come from an existing file.
  void app_icon_for_process(std::string_view name, const std::optional<std::string>& program_path);

  // Every key that holds an icon, with its data URL, in key order: the `app_icons` answer.
  std::vector<std::pair<std::string, std::string>> app_icons() const;

  // The icon file's name of a key: 16 hexadecimal digits of its SHA-256, then ".png".
  static std::string icon_file_name(std::string_view key);

 private:
  struct Work;
  std::optional<std::optional<std::string>> load_or_extract(const Work& work, bool& wrote_file) const;

  const std::filesystem::path folder_;
  const std::shared_ptr<const AppIconExtractor> extractor_;
  mutable std::mutex mutex_;
  std::condition_variable in_flight_done_;
  std::map<std::string, std::optional<std::string>, std::less<>> entries_;
  std::optional<std::set<std::string, std::less<>>> cached_files_;
  std::set<std::string, std::less<>> in_flight_;
};

}  // namespace qm
