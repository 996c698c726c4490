#pragma once

#include <filesystem>
#include <string>

namespace qm::testing {

// A fresh temporary folder, removed again when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points LOCALAPPDATA and QUILLMERE_OS_ROOT at fresh temporary folders for one test, and puts the
// previous values back afterwards. The data folder is `local_app_data() / "Quillmere"`.
class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  std::filesystem::path local_app_data() const { return root_.path() / "local"; }
  std::filesystem::path data_dir() const { return local_app_data() / "Quillmere"; }
  std::filesystem::path os_root() const { return root_.path() / "os"; }

 private:
  TempDir root_;
  std::string old_local_, old_os_;
  bool had_local_ = false, had_os_ = false;
};

}  // namespace qm::testing
