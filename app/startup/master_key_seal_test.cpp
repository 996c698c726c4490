// The master key's seal as the program chooses it at its start. Each test gives the program a
// session keyring of its own: a private session bus with a keyring daemon, unlocked by the test's
// password (or locked, or without keyrings, or no daemon at all). The program is started as
// scripts/run starts it, headless; each test ends only the processes it started, by their ids.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "base/atomic_file.h"
#include "testing/private_keyring.h"
#include "testing/temp_env.h"
#include "tests/support/program_process.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::file_text;
using testing::ProgramStart;
using testing::wait_for_exit;
using testing::wait_for_file_text;

constexpr const char* kTestPassword = "keyring test password";

bool logged(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class MasterKeySealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::quillmere_program();
    ASSERT_TRUE(found) << "the program is not built beside the tests";
    program_ = *found;
  }

  // A keyring under the test's one keyring home; the previous one ends first, as at a new login.
  void start_keyring(testing::KeyringOptions options) {
    keyring_.reset();
    keyring_ = std::make_unique<testing::PrivateKeyring>(keyring_home_.path(), std::move(options));
    ASSERT_EQ(keyring_->error(), "");
  }

  // The environment of a start: with the keyring's bus, or with no session bus at all.
  std::vector<std::string> with_keyring() const { return {keyring_->bus_variable()}; }
  static std::vector<std::string> without_bus() { return {}; }

  pid_t spawn(std::vector<std::string> arguments, std::vector<std::string> env) const {
    return testing::spawn_program(program_, ProgramStart{.arguments = std::move(arguments),
                                                        .display = false,
                                                        .standard_output = {},
                                                        .standard_error = {},
                                                        .environment = std::move(env)});
  }

  // One run of the program until it is ready, then ended by SIGTERM; the run's log.
  std::string run_until_ready(const std::vector<std::string>& env) {
    fs::remove(log());
    const pid_t pid = spawn({"--demo"}, env);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    const bool ready = wait_for_file_text(log(), "][INFO][quillmere_lib::startup] ready", 60s);
    EXPECT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_for_exit(pid, 30s), 0);
    const std::string text = file_text(log());
    EXPECT_TRUE(ready) << text;
    return text;
  }

  // One run that must fail to start; its log.
  std::string run_failing(const std::vector<std::string>& env) {
    fs::remove(log());
    const pid_t pid = spawn({}, env);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    EXPECT_EQ(wait_for_exit(pid, 60s), 1);
    return file_text(log());
  }

  // Starts again with the same keyrings locked: the start fails with `reason`, and nothing moved.
  void expect_locked_start_moves_nothing(std::string_view reason) {
    const Bytes sealed = master_key();
    ASSERT_FALSE(sealed.empty());
    const bool had_secret = file_seal_secret_exists();
    start_keyring({});
    const std::string text = run_failing(with_keyring());
    EXPECT_TRUE(logged(text, reason)) << text;
    EXPECT_EQ(master_key(), sealed);
    EXPECT_TRUE(fs::exists(data() / "quillmere.db"));
    EXPECT_FALSE(something_set_aside());
    EXPECT_EQ(file_seal_secret_exists(), had_secret);
  }

  fs::path data() const { return env_.data_dir(); }
  fs::path log() const { return data() / "logs" / "quillmere.log"; }
  Bytes master_key() const { return read_file(data() / "master.key").value_or(Bytes{}); }
  static bool sealed_by_keyring(const Bytes& wrapped) { return as_text(wrapped).starts_with("QMK1"); }

  bool file_seal_secret_exists() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(env_.os_root(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename() == "protect.secret") return true;
    return false;
  }

  bool something_set_aside() const {
    for (const auto& entry : fs::directory_iterator(data()))
      if (entry.path().filename().string().starts_with("unreadable-")) return true;
    return false;
  }

  testing::TempEnv env_;
  testing::TempDir keyring_home_;
  std::unique_ptr<testing::PrivateKeyring> keyring_;
  fs::path program_;
};

TEST_F(MasterKeySealTest, SealsThroughTheKeyringAndTheNextStartReadsTheHistory) {
  start_keyring({.password = kTestPassword});
  const std::string first = run_until_ready(with_keyring());
  EXPECT_TRUE(logged(first, "the master key is sealed through the session keyring")) << first;
  EXPECT_TRUE(logged(first, "seeded 10 demo clips")) << first;
  const Bytes sealed = master_key();
  EXPECT_TRUE(sealed_by_keyring(sealed));
  EXPECT_FALSE(file_seal_secret_exists());

  // A new session of the same keyring (a restart, a new login): the key unwraps, the history is
  // there (nothing to seed), nothing is sealed anew.
  start_keyring({.password = kTestPassword});
  const std::string next = run_until_ready(with_keyring());
  for (const char* absent : {"cannot unwrap", "unwrapped master key has", "moved unreadable data", "seeded", "now sealed"})
    EXPECT_FALSE(logged(next, absent)) << absent << "\n" << next;
  EXPECT_EQ(master_key(), sealed);
  EXPECT_FALSE(something_set_aside());
}

TEST_F(MasterKeySealTest, WithoutASessionBusTheFileSealSealsAndTheFirstStartWithAKeyringMovesTheSeal) {
  const std::string before = run_until_ready(without_bus());
  EXPECT_TRUE(logged(before,
                       "[WARN][quillmere_lib::startup] no session keyring (no session bus): the master key is sealed "
                       "with the secret file of the state folder, which a copy of the home folder carries along"))
      << before;
  EXPECT_FALSE(sealed_by_keyring(master_key()));
  EXPECT_TRUE(file_seal_secret_exists());

  start_keyring({.password = kTestPassword});
  const std::string moved = run_until_ready(with_keyring());
  EXPECT_TRUE(logged(moved, "master.key: the master key is now sealed through the session keyring")) << moved;
  EXPECT_TRUE(logged(moved, "removed the earlier seal's secret file")) << moved;
  EXPECT_FALSE(logged(moved, "seeded")) << moved;  // the history was read under the same key
  const Bytes sealed = master_key();
  EXPECT_TRUE(sealed_by_keyring(sealed));
  EXPECT_FALSE(file_seal_secret_exists());
  EXPECT_FALSE(something_set_aside());
  EXPECT_FALSE(fs::exists(data() / "master.key.tmp"));

  const std::string after = run_until_ready(with_keyring());
  EXPECT_FALSE(logged(after, "now sealed")) << after;
  EXPECT_FALSE(logged(after, "seeded")) << after;
  EXPECT_EQ(master_key(), sealed);
}

TEST_F(MasterKeySealTest, ABusWithoutASecretServiceLeavesTheFileSeal) {
  start_keyring({.password = std::nullopt, .daemon = false});
  const std::string text = run_until_ready(with_keyring());
  EXPECT_TRUE(logged(text, "no session keyring (the session bus offers no Secret Service)")) << text;
  EXPECT_FALSE(sealed_by_keyring(master_key()));
}

TEST_F(MasterKeySealTest, ALockedKeyringFailsTheStartAndMovesNothing) {
  start_keyring({.password = kTestPassword});
  run_until_ready(with_keyring());
  expect_locked_start_moves_nothing("master.key: cannot unwrap the master key: the session keyring is locked");
}

TEST_F(MasterKeySealTest, ALockedKeyringKeepsTheFileSealUntilItIsUnlocked) {
  run_until_ready(without_bus());
  start_keyring({.password = kTestPassword});  // the login keyring is made
  expect_locked_start_moves_nothing("Quillmere could not start: crypto: the session keyring is locked");
}

TEST_F(MasterKeySealTest, ARefusedRequestFailsTheStartAndMovesNothing) {
  start_keyring({.password = kTestPassword});
  run_until_ready(with_keyring());
  const Bytes sealed = master_key();
  start_keyring({.password = kTestPassword, .daemon = true, .refuse_searches = true});
  const std::string text = run_failing(with_keyring());
  EXPECT_TRUE(logged(text, "master.key: cannot unwrap the master key: the session keyring refused the request: ")) << text;
  EXPECT_EQ(master_key(), sealed);
  EXPECT_TRUE(fs::exists(data() / "quillmere.db"));
  EXPECT_FALSE(something_set_aside());
}

TEST_F(MasterKeySealTest, AKeyringWithoutADefaultKeyringFailsTheFirstStart) {
  start_keyring({});  // a daemon that never had a keyring
  const std::string text = run_failing(with_keyring());
  EXPECT_TRUE(logged(text, "Quillmere could not start: crypto: the session keyring has no default keyring")) << text;
  EXPECT_FALSE(fs::exists(data() / "master.key"));
}

TEST_F(MasterKeySealTest, AKeyringThatLostTheItemSetsTheHistoryAsideAndStartsAfresh) {
  start_keyring({.password = kTestPassword});
  run_until_ready(with_keyring());
  const Bytes old_key = master_key();

  keyring_.reset();
  fs::remove_all(keyring_home_.path() / ".local" / "share" / "keyrings");  // the user deleted the keyring
  start_keyring({.password = kTestPassword});
  const std::string text = run_until_ready(with_keyring());
  EXPECT_TRUE(logged(text, "master.key: cannot unwrap the master key: CryptUnprotectData: Win32 error 0x8009000b"))
      << text;
  EXPECT_TRUE(logged(text, "moved unreadable data to")) << text;
  EXPECT_TRUE(logged(text, "seeded 10 demo clips")) << text;  // a new, empty history
  EXPECT_TRUE(something_set_aside());
  EXPECT_TRUE(sealed_by_keyring(master_key()));
  EXPECT_NE(master_key(), old_key);
}

}  // namespace
}  // namespace qm::app
