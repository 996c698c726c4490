#include "testing/temp_env.h"

#include <cstdlib>
#include <stdexcept>

namespace qm::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qm-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {
void save(const char* name, std::string& value, bool& had) {
  const char* v = std::getenv(name);
  had = v != nullptr;
  if (v) value = v;
}
void restore(const char* name, const std::string& value, bool had) {
  if (had) setenv(name, value.c_str(), 1);
  else unsetenv(name);
}
}  // namespace

TempEnv::TempEnv() {
  save("LOCALAPPDATA", old_local_, had_local_);
  save("QUILLMERE_OS_ROOT", old_os_, had_os_);
  fs::create_directories(local_app_data());
  fs::create_directories(os_root());
  setenv("LOCALAPPDATA", local_app_data().c_str(), 1);
  setenv("QUILLMERE_OS_ROOT", os_root().c_str(), 1);
}

TempEnv::~TempEnv() {
  restore("LOCALAPPDATA", old_local_, had_local_);
  restore("QUILLMERE_OS_ROOT", old_os_, had_os_);
}

}  // namespace qm::testing
