#include "app/commands/transfer/transfer_open.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/transfer/transfer_record.h"
#include "base/atomic_file.h"
#include "core/bundle/bundle_json.h"
#include "core/bundle/export_file.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kFilePassword = "correct horse";
// Cheap costs: the derivation's cost is not what these tests are about.
constexpr ExportCosts kCheapCosts{8, 1, 1};

BundleClip bundle_clip(bool saved, bool masked = false, bool pinned = false) {
  BundleClip c;
  c.content = "text";
  c.saved = saved;
  c.masked = masked;
  c.pinned = pinned;
  return c;
}

class TransferOpenTest : public StoreCommandTest {
 protected:
  TransferOpenTest() {
    shell_.state().manage(record_);
    folder_ = env_.data_dir().parent_path() / "Documents";
    std::filesystem::create_directories(folder_);
  }

  std::filesystem::path write_export(const std::string& name, const Bundle& bundle) {
    auto sealed = export_bundle_write(bundle, kFilePassword, kCheapCosts);
    EXPECT_TRUE(sealed);
    const std::filesystem::path path = folder_ / name;
    EXPECT_TRUE(write_file_atomic(path, sealed.value_or(Bytes{})));
    return path;
  }
  std::filesystem::path write_bytes(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = folder_ / name;
    EXPECT_TRUE(write_file_atomic(path, bytes));
    return path;
  }
  void user_picks(std::optional<std::filesystem::path> path) {
    shell_.answer_open_dialog([path](const OpenFileDialog&) { return path; });
  }
  ordered_json ok(const std::string& command, const ordered_json& args = ordered_json::object()) {
    Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << ": " << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  ordered_json unlock(std::string_view password = kFilePassword) { return ok("transfer_unlock", {{"password", password}}); }
  std::shared_ptr<const Bundle> held_bundle() const {
    auto held = record_->pending->held();
    return held ? held->bundle : nullptr;
  }

  std::shared_ptr<TransferRecord> record_ = std::make_shared<TransferRecord>();
  std::filesystem::path folder_;
};

TEST_F(TransferOpenTest, PickAnswersTheNameAndCancelKeepsTheOpenedFile) {
  Bundle bundle;
  bundle.device = "desk";
  const auto first = write_export("first.quillmere", bundle);
  user_picks(first);
  EXPECT_EQ(ok("transfer_pick"), "first.quillmere");
  ASSERT_EQ(shell_.open_dialogs().size(), 1u);
  EXPECT_EQ(shell_.open_dialogs()[0].pattern, "*.quillmere");
  EXPECT_EQ(unlock()["status"], "opened");
  ASSERT_TRUE(held_bundle());

  user_picks(std::nullopt);
  EXPECT_EQ(ok("transfer_pick"), nullptr);
  EXPECT_TRUE(held_bundle()) << "a cancelled dialog keeps the opened file";

  user_picks(folder_ / "second.quillmere");
  EXPECT_EQ(ok("transfer_pick"), "second.quillmere");
  ASSERT_TRUE(record_->pending->held());
  EXPECT_EQ(record_->pending->held()->path, folder_ / "second.quillmere");
  EXPECT_FALSE(held_bundle()) << "a new pick drops the bundle opened before";
}

TEST_F(TransferOpenTest, TheDialogSpeaksThePagesLanguage) {
  user_picks(std::nullopt);
  ok("transfer_pick");
  ASSERT_EQ(shell_.open_dialogs().size(), 1u);
  EXPECT_EQ(shell_.open_dialogs()[0].title, "Export öffnen");
  EXPECT_EQ(shell_.open_dialogs()[0].type_name, "Quillmere-Export");
  EXPECT_EQ(shell_.open_dialogs()[0].owner, shell_.window_handle("settings"));
}

TEST_F(TransferOpenTest, UnlockWithNothingHeldFails) {
  EXPECT_EQ(run("transfer_unlock", {{"password", kFilePassword}}).text, "no file picked");
  user_picks(write_export("a.quillmere", Bundle{}));
  ok("transfer_pick");
  EXPECT_EQ(ok("transfer_forget"), nullptr);
  EXPECT_EQ(run("transfer_unlock", {{"password", kFilePassword}}).text, "no file picked");
  EXPECT_FALSE(run("transfer_unlock", ordered_json::object()).ok) << "the password is required";
}

TEST_F(TransferOpenTest, AWrongPasswordKeepsTheFilePicked) {
  user_picks(write_export("a.quillmere", Bundle{}));
  ok("transfer_pick");
  EXPECT_EQ(unlock("wrong password"), (ordered_json{{"status", "wrongPassword"}}));
  ASSERT_TRUE(record_->pending->held());
  EXPECT_FALSE(held_bundle());
  EXPECT_EQ(unlock()["status"], "opened");
  EXPECT_TRUE(held_bundle());
}

TEST_F(TransferOpenTest, AFileDeletedAfterThePickIsUnreadable) {
  const auto path = write_export("a.quillmere", Bundle{});
  user_picks(path);
  ok("transfer_pick");
  std::filesystem::remove(path);
  testing::LogCapture log;
  EXPECT_EQ(unlock(), (ordered_json{{"status", "unreadable"}}));
  EXPECT_TRUE(log.contains("the import file could not be read: No such file or directory"));
  EXPECT_TRUE(record_->pending->held()) << "still picked";
}

TEST_F(TransferOpenTest, TheSummaryCountsWhatTheBundleHolds) {
  Bundle bundle;
  bundle.exported_at = 1740830400000;  // 2025-03-01T12:00:00Z
  bundle.device = "desk";
  bundle.collections = {"Work", "Home"};
  bundle.clips = {bundle_clip(true), bundle_clip(true, true), bundle_clip(true), bundle_clip(false), bundle_clip(false, false, true)};
  bundle.rules = std::vector<PrivacyRule>{};
  user_picks(write_export("a.quillmere", bundle));
  ok("transfer_pick");
  const ordered_json expected = {{"status", "opened"},
                                 {"summary",
                                  {{"exportedAt", bundle_time_text(bundle.exported_at)},
                                   {"device", "desk"},
                                   {"saved", 3},
                                   {"collections", {"Work", "Home"}},
                                   {"history", 2},
                                   {"masked", 1},
                                   {"rules", 0},
                                   {"settings", false}}}};
  EXPECT_EQ(unlock(), expected);

  bundle.rules.reset();
  bundle.settings = AppSettings{};
  EXPECT_EQ(bundle_summary(bundle).rules, std::nullopt);
  EXPECT_TRUE(bundle_summary(bundle).settings);
}

// Files that are not exports are told apart by their header alone; the rest of a large one is
// never read.
TEST_F(TransferOpenTest, FilesThatAreNotExports) {
  auto sealed = export_bundle_write(Bundle{}, kFilePassword, kCheapCosts);
  ASSERT_TRUE(sealed);
  Bytes too_new = *sealed;
  too_new[kExportMagic.size()] = 9;
  Bytes changed = *sealed;
  changed.back() ^= 1;
  Bytes zip = {'P', 'K', 3, 4};
  zip.resize(4096);
  const struct {
    std::string name;
    Bytes bytes;
    std::string status;
  } rows[] = {
      {"empty", {}, "notAnExport"},
      {"fifty bytes", Bytes(50, 'Q'), "notAnExport"},
      {"header only", Bytes(sealed->begin(), sealed->begin() + kExportHeaderSize), "wrongPassword"},
      {"one byte short", Bytes(sealed->begin(), sealed->end() - 1), "wrongPassword"},
      {"a zip archive", zip, "notAnExport"},
      {"a newer version", too_new, "tooNew"},
      {"a changed byte", changed, "wrongPassword"},
  };
  for (const auto& row : rows) {
    user_picks(write_bytes("f.quillmere", row.bytes));
    ok("transfer_pick");
    EXPECT_EQ(unlock()["status"], row.status) << row.name;
  }
}

TEST_F(TransferOpenTest, AHugeFileOfZerosIsRefusedAfterItsHeader) {
  const std::filesystem::path path = folder_ / "zeros.quillmere";
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    // Sparse: a gigabyte that costs no disk, and would cost a gigabyte of memory if read whole.
    ASSERT_EQ(std::fseek(file, (1LL << 30) - 1, SEEK_SET), 0);
    std::fputc(0, file);
    std::fclose(file);
  }
  auto opened = read_export_file(path, kFilePassword);
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().disk);
  EXPECT_EQ(opened.error().error.kind, TransferError::Kind::NotAnExport);
}

TEST(PendingImportTest, ABundleIsHeldOnlyWithThePathItWasReadFrom) {
  PendingImport pending;
  auto bundle = std::make_shared<const Bundle>();
  EXPECT_FALSE(pending.open("/a/x.quillmere", bundle)) << "nothing held";
  pending.pick("/a/x.quillmere");
  pending.pick("/a/y.quillmere");  // picked again while the first was being opened
  EXPECT_FALSE(pending.open("/a/x.quillmere", bundle));
  EXPECT_FALSE(pending.held()->bundle);
  EXPECT_TRUE(pending.open("/a/y.quillmere", bundle));
  EXPECT_EQ(pending.held()->bundle, bundle);

  pending.imported(std::make_shared<const Bundle>());
  EXPECT_TRUE(pending.held()) << "another bundle's import leaves this one held";
  pending.imported(bundle);
  EXPECT_FALSE(pending.held());
}

}  // namespace
}  // namespace qm::app
