// What the shell tells its toolkit through the environment is for this process alone.

#include "app/shell_webkit/toolkit_environment.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/shell_webkit/desktop_opener.h"

namespace qm::app {
namespace {

// Puts a variable back as it was when the test ends.
class KeptVariable {
 public:
  explicit KeptVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~KeptVariable() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

std::optional<std::string> launched_with(const char* name) {
  GAppLaunchContext* context = outside_launch_context();
  gchar** environment = g_app_launch_context_get_environment(context);
  std::optional<std::string> value;
  if (const gchar* found = g_environ_getenv(environment, name)) value = found;
  g_strfreev(environment);
  g_object_unref(context);
  return value;
}

// A folder or link the windows open starts the user's program (a file manager, a browser, itself
// perhaps a WebKit program): it must not draw without GL because this process does.
TEST(ToolkitEnvironment, IsSetForThisProcessOnlyAndKeepsWhatTheUserSet) {
  const KeptVariable gl("GDK_GL"), dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER"), device("WEBKIT_WEB_RENDER_DEVICE_FILE");
  ::unsetenv("GDK_GL");
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129", 1);  // the user's choice of GPU

  for (int call = 0; call < 2; ++call) {  // a second shell in the process finds the first one's
    set_toolkit_environment();
    EXPECT_STREQ(std::getenv("GDK_GL"), "disable");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    EXPECT_STREQ(std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/dri/renderD129");
    EXPECT_EQ(launched_with("GDK_GL"), std::nullopt);
    EXPECT_EQ(launched_with("WEBKIT_DISABLE_DMABUF_RENDERER"), std::nullopt);
    EXPECT_EQ(launched_with("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/dri/renderD129");
  }
}

}  // namespace
}  // namespace qm::app
