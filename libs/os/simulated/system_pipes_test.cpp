#include "os/simulated/system_pipes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

const std::string kPipeName = browser_pipe_name("S-1-5-21-1-2-3-1001", 1);

// The call's error code, 0 when it succeeded.
template <typename T>
std::uint32_t pipe_error(const std::expected<T, std::uint32_t>& result) {
  return result ? 0 : result.error();
}

std::span<const std::uint8_t> pipe_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_pipe_text(PipeConnection& connection, std::size_t size) {
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    auto n = connection.read({reinterpret_cast<std::uint8_t*>(out.data()) + got, size - got});
    if (!n || *n == 0) break;
    got += *n;
  }
  out.resize(got);
  return out;
}

class SystemPipesTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  std::filesystem::path folder_ = temp_.path() / "pipes";
  SystemPipes pipes_{folder_};
};

TEST(BrowserPipeName, IsTheUsersAndSessionsName) {
  EXPECT_EQ(browser_pipe_name("S-1-5-21-7", 3), "\\\\.\\pipe\\Quillmere.Browser.S-1-5-21-7.3");
}

TEST_F(SystemPipesTest, ServesAClientBothWaysAndNamesEachEndsProcess) {
  auto instance = pipes_.create_named_pipe(kPipeName, true);
  ASSERT_TRUE(instance) << instance.error();
  auto client = pipes_.open_pipe(kPipeName);
  ASSERT_TRUE(client) << client.error();
  auto server = (*instance)->connect_named_pipe();
  ASSERT_TRUE(server) << server.error();

  EXPECT_EQ((*server)->peer_process_id(), static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ((*client)->peer_process_id(), static_cast<std::uint32_t>(::getpid()));
  ASSERT_EQ((*client)->write(pipe_bytes("hello")), 5u);
  EXPECT_EQ(read_pipe_text(**server, 5), "hello");
  ASSERT_EQ((*server)->write(pipe_bytes("back")), 4u);
  EXPECT_EQ(read_pipe_text(**client, 4), "back");

  // The folder is the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  (*server)->disconnect();
  std::uint8_t byte = 0;
  EXPECT_EQ((*client)->read({&byte, 1}), 0u);
  EXPECT_EQ((*client)->write(pipe_bytes("x")), std::unexpected(kErrorNoData));
}

TEST_F(SystemPipesTest, ADisconnectEndsAReadWaitingOnAnotherThread) {
  auto instance = pipes_.create_named_pipe(kPipeName, true);
  ASSERT_TRUE(instance);
  auto client = pipes_.open_pipe(kPipeName);
  ASSERT_TRUE(client);
  auto server = (*instance)->connect_named_pipe();
  ASSERT_TRUE(server);
  auto waiting = std::async(std::launch::async, [&] {
    std::uint8_t byte = 0;
    return (*server)->read({&byte, 1});
  });
  (*server)->disconnect();
  EXPECT_EQ(waiting.get(), 0u);
}

TEST_F(SystemPipesTest, TheFirstInstanceOfANameServedElsewhereIsAccessDenied) {
  auto served = pipes_.create_named_pipe(kPipeName, true);
  ASSERT_TRUE(served);
  // Another program on the same folder: the live socket keeps the name.
  SystemPipes other(folder_);
  EXPECT_EQ(pipe_error(other.create_named_pipe(kPipeName, true)), kErrorAccessDenied);
  EXPECT_EQ(pipe_error(other.create_named_pipe(kPipeName, false)), kErrorAccessDenied);
  // This program's own next instance shares the name; a second first one does not.
  EXPECT_EQ(pipe_error(pipes_.create_named_pipe(kPipeName, true)), kErrorAccessDenied);
  EXPECT_TRUE(pipes_.create_named_pipe(kPipeName, false));
}

TEST_F(SystemPipesTest, AStaleSocketIsReplacedAndTheLastInstanceRemovesTheName) {
  ASSERT_TRUE(pipes_.create_named_pipe("\\\\.\\pipe\\warm-up", true));  // makes the folder
  const std::filesystem::path file = folder_ / kPipeName.substr(9);
  {
    // A program that ended without removing its socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, file.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  {
    auto instance = pipes_.create_named_pipe(kPipeName, true);
    ASSERT_TRUE(instance) << instance.error();
    auto next = pipes_.create_named_pipe(kPipeName, false);
    ASSERT_TRUE(next);
    instance->reset();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file)));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
  EXPECT_EQ(pipe_error(pipes_.open_pipe(kPipeName)), kErrorFileNotFound);
}

TEST_F(SystemPipesTest, RefusesLinksAndNamesOutsideThePipeNamespace) {
  ASSERT_TRUE(pipes_.create_named_pipe("\\\\.\\pipe\\warm-up", true));
  const std::filesystem::path file = folder_ / kPipeName.substr(9);
  std::filesystem::create_symlink(temp_.path() / "elsewhere", file);
  EXPECT_EQ(pipe_error(pipes_.create_named_pipe(kPipeName, true)), kErrorAccessDenied);
  EXPECT_EQ(pipe_error(pipes_.open_pipe(kPipeName)), kErrorAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "elsewhere"));

  for (const char* name : {"Quillmere.Browser.x", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a/b"}) {
    EXPECT_EQ(pipe_error(pipes_.create_named_pipe(name, true)), kErrorInvalidParameter) << name;
    EXPECT_EQ(pipe_error(pipes_.open_pipe(name)), kErrorInvalidParameter) << name;
  }
}

TEST(SystemPipes, AFolderThatIsALinkIsRefusedAndWideRightsAreNarrowed) {
  testing::TempDir temp;
  std::filesystem::create_directory(temp.path() / "real");
  std::filesystem::create_directory_symlink(temp.path() / "real", temp.path() / "pipes");
  SystemPipes linked(temp.path() / "pipes");
  EXPECT_EQ(pipe_error(linked.create_named_pipe(kPipeName, true)), kErrorAccessDenied);
  EXPECT_EQ(pipe_error(linked.open_pipe(kPipeName)), kErrorAccessDenied);

  std::filesystem::create_directory(temp.path() / "wide");
  std::filesystem::permissions(temp.path() / "wide", std::filesystem::perms::all);
  SystemPipes wide(temp.path() / "wide");
  ASSERT_TRUE(wide.create_named_pipe(kPipeName, true));
  EXPECT_EQ(std::filesystem::status(temp.path() / "wide").permissions(), std::filesystem::perms::owner_all);
}

TEST_F(SystemPipesTest, CancelEndsTheWaitForAClient) {
  auto instance = pipes_.create_named_pipe(kPipeName, true);
  ASSERT_TRUE(instance);
  auto waiting = std::async(std::launch::async, [&] { return (*instance)->connect_named_pipe(); });
  (*instance)->cancel();
  auto connected = waiting.get();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), kErrorOperationAborted);
}

TEST_F(SystemPipesTest, TwoClientsAtOnceAreTakenOneByEachInstance) {
  auto first = pipes_.create_named_pipe(kPipeName, true);
  auto second = pipes_.create_named_pipe(kPipeName, false);
  ASSERT_TRUE(first && second);
  auto a = pipes_.open_pipe(kPipeName);
  auto b = pipes_.open_pipe(kPipeName);
  ASSERT_TRUE(a && b);
  auto taken_first = std::async(std::launch::async, [&] { return (*first)->connect_named_pipe(); });
  auto taken_second = std::async(std::launch::async, [&] { return (*second)->connect_named_pipe(); });
  auto one = taken_first.get();
  auto two = taken_second.get();
  ASSERT_TRUE(one && two);
  ASSERT_EQ((*a)->write(pipe_bytes("a")), 1u);
  ASSERT_EQ((*b)->write(pipe_bytes("b")), 1u);
  const std::string got = read_pipe_text(**one, 1) + read_pipe_text(**two, 1);
  EXPECT_TRUE(got == "ab" || got == "ba") << got;
}

// The server makes its next instance before it lets the spent one go: a client queued behind the
// first is taken by the next, never refused for a name that went away meanwhile.
TEST_F(SystemPipesTest, AClientQueuedBehindAnotherIsTakenByTheNextInstance) {
  auto first = pipes_.create_named_pipe(kPipeName, true);
  ASSERT_TRUE(first);
  auto a = pipes_.open_pipe(kPipeName);
  auto b = pipes_.open_pipe(kPipeName);
  ASSERT_TRUE(a && b);
  auto one = (*first)->connect_named_pipe();
  ASSERT_TRUE(one);
  auto next = pipes_.create_named_pipe(kPipeName, false);
  ASSERT_TRUE(next);
  first->reset();
  auto two = (*next)->connect_named_pipe();
  ASSERT_TRUE(two);
  ASSERT_EQ((*b)->write(pipe_bytes("b")), 1u);
  EXPECT_EQ(read_pipe_text(**two, 1), "b");
  EXPECT_TRUE(pipes_.open_pipe(kPipeName));
}

TEST_F(SystemPipesTest, ProcessImagePathIsTheProcessesFile) {
  EXPECT_EQ(pipes_.process_image_path(static_cast<std::uint32_t>(::getpid())),
            std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(pipe_error(pipes_.process_image_path(0x7ffffff0u)), kErrorInvalidParameter);
}

}  // namespace
}  // namespace qm::os
