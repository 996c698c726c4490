#include "app/startup/module_loader.h"

#include <dlfcn.h>

namespace qm::app {

std::filesystem::path module_beside_program(std::string_view name) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name;
}

std::expected<void*, std::string> load_module_entry(const std::filesystem::path& path, const char* entry) {
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return std::unexpected(std::string(::dlerror()));
  void* symbol = ::dlsym(module, entry);
  if (!symbol) return std::unexpected(std::string(::dlerror()));
  return symbol;
}

}  // namespace qm::app
