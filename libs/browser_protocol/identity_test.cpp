#include "browser_protocol/identity.h"

#include <gtest/gtest.h>

namespace qm::browser_protocol {
namespace {

TEST(IsAllowedExtensionOrigin, AcceptsTheOneOriginByteForByte) {
  struct Row {
    const char* origin;
    bool allowed;
  };
  const Row rows[] = {
      {"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/", true},
      {"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc", false},
      {"CHROME-EXTENSION://BBMJAALLNGAGLFEDIPJBMCKDEBFAHGGC/", false},
      {"chrome-extension://bbmjaallngaglfedipjbmckdebfahggC/", false},
      {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", false},
      {" chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/", false},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_allowed_extension_origin(row.origin), row.allowed) << row.origin;
  EXPECT_EQ(allowed_extension_origins(),
            std::vector<std::string>{"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/"});
}

TEST(ExpectedHostPath, IsTheHostBesideTheProgram) {
  EXPECT_EQ(expected_host_path("/opt/quillmere/bin/quillmere"), "/opt/quillmere/bin/quillmere-browser-host");
  EXPECT_EQ(expected_host_path("C:\\Program Files\\Quillmere\\quillmere.exe"),
            "C:\\Program Files\\Quillmere\\quillmere-browser-host");
  EXPECT_EQ(expected_host_path("quillmere"), "quillmere-browser-host");
}

TEST(SamePath, FoldsCaseForWindowsPathsOnly) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"/opt/q/quillmere-browser-host", "/opt/q/quillmere-browser-host", true},
      // Linux file names are case-sensitive: this is another file.
      {"/opt/q/quillmere-browser-host", "/opt/Q/quillmere-browser-host", false},
      {"/opt/q/quillmere-browser-host", "/opt/q/quillmere-browser-host2", false},
      {"C:\\Program Files\\Quillmere\\quillmere-browser-host", "c:\\program files\\QUILLMERE\\Quillmere-Browser-Host",
       true},
      {"C:\\Programme\\Ärger\\host", "c:\\programme\\ärger\\HOST", true},
      {"\\\\server\\share\\host", "\\\\SERVER\\share\\host", true},
      {"C:\\Quillmere\\host", "D:\\Quillmere\\host", false},
      // One Windows path and one Linux path never name the same file by case.
      {"C:/q/host", "c:/q/host", true},
      {"/C:/q/host", "/c:/q/host", false},
  };
  for (const Row& row : rows) EXPECT_EQ(same_path(row.a, row.b), row.same) << row.a << " | " << row.b;
}

}  // namespace
}  // namespace qm::browser_protocol
