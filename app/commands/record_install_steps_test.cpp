// Every subsystem's record is registered by an install step of the folder that declares it, so
// that a record is found where its subsystem is, and none is only ever looked up.

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::app {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct DeclaredRecord {
  std::string type;
  fs::path header;
};

// The types that carry a `kStateName` (what a record is found by), each with its header. The
// shared state (app/state) and the start's own records (app/startup) are the start's to register.
std::vector<DeclaredRecord> declared_records(const fs::path& app) {
  static const std::regex declaration(R"((?:struct|class)\s+(\w+)[^;{()]*\{)");
  std::vector<DeclaredRecord> out;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const fs::path& file = entry.path();
    if (file.extension() != ".h" || file.string().find("/testing/") != std::string::npos) continue;
    const std::string folder = fs::relative(file.parent_path(), app).generic_string();
    if (folder == "state" || folder == "startup") continue;
    const std::string text = read_text(file);
    for (auto at = text.find("kStateName ="); at != std::string::npos; at = text.find("kStateName =", at + 1)) {
      std::string type;
      const std::string before = text.substr(0, at);
      for (auto it = std::sregex_iterator(before.begin(), before.end(), declaration); it != std::sregex_iterator(); ++it)
        type = (*it)[1];
      out.push_back({type, file});
    }
  }
  return out;
}

// Whether an install step beside the header registers the type by name.
bool registered_beside(const DeclaredRecord& record) {
  for (const auto& entry : fs::directory_iterator(record.header.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("install_") || entry.path().extension() != ".cpp") continue;
    if (read_text(entry.path()).find("manage<" + record.type + ">(") != std::string::npos) return true;
  }
  return false;
}

TEST(RecordInstallSteps, EveryRecordIsRegisteredByAnInstallStepOfItsOwnFolder) {
  const fs::path app = fs::path(QM_SOURCE_DIR) / "app";
  const std::vector<DeclaredRecord> records = declared_records(app);
  // The popup's, capture's and the notice window's at least: a wrong root finds none.
  ASSERT_GE(records.size(), 10u) << "the records' headers under " << app << " cannot be read";
  std::string unregistered;
  for (const DeclaredRecord& record : records) {
    ASSERT_FALSE(record.type.empty()) << "a kStateName outside a type in " << record.header;
    if (!registered_beside(record))
      unregistered += " " + record.type + " (" + fs::relative(record.header, app).generic_string() + ")";
  }
  EXPECT_EQ(unregistered, "") << "records no install_*.cpp of their folder registers with manage<T>(...)";
}

}  // namespace
}  // namespace qm::app
