#include "base/thread_name.h"

#include <pthread.h>

namespace qm {

namespace {
thread_local std::string t_name;
}

void set_current_thread_name(std::string_view name) {
  t_name = std::string(name);
  std::string shortened = t_name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}

std::string current_thread_name() { return t_name.empty() ? std::string("<unnamed>") : t_name; }

}  // namespace qm
