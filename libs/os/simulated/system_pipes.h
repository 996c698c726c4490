#pragma once

#include <filesystem>
#include <memory>

#include "os/pipes.h"

namespace qm::os {

// Where a desktop whose state lives under `root` keeps its pipes: the user's runtime folder
// (XDG_RUNTIME_DIR, "quillmere-pipes") for the machine's own state, else "pipes" under the root,
// so that a test's desktop or an explicit QUILLMERE_OS_ROOT has pipes of its own.
std::filesystem::path pipe_folder(const std::filesystem::path& root);

// The machine's own named pipes, which the stand-in passes through: a pipe is a Unix-domain
// stream socket named for the pipe in a folder of the user's own (made 0700, refused when it is
// a link or another user's); SO_PEERCRED tells each end the other's process, /proc/<pid>/exe
// that process's file. The first instance of a name binds it: a stale socket left by an ended
// process is removed, a live one (another process serves the name) is access denied, as is
// anything else in its place (a link). Instances of one name share the socket; the last one to
// go removes it.
class SystemPipes final : public Pipes {
 public:
  explicit SystemPipes(std::filesystem::path folder);
  ~SystemPipes() override;
  SystemPipes(const SystemPipes&) = delete;
  SystemPipes& operator=(const SystemPipes&) = delete;

  const std::filesystem::path& folder() const;

  std::expected<std::unique_ptr<PipeInstance>, std::uint32_t> create_named_pipe(std::string_view name,
                                                                                bool first_instance) override;
  std::expected<std::unique_ptr<PipeConnection>, std::uint32_t> open_pipe(std::string_view name) override;
  std::expected<std::string, std::uint32_t> process_image_path(std::uint32_t process_id) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace qm::os
