#pragma once

#include <cstddef>
#include <filesystem>

namespace qm {

class ClipStore;

// Most files clips the received-files sweep reads.
inline constexpr std::uint64_t kReceivedSweepClipCap = 1000000;

// The start's sweep of the "received" folder, run with the blob sweep: a folder no files clip
// lists a path in is deleted with its content, and so is a ".part-" file a transfer cut short;
// other files stay. A folder is deleted only when the sweep knows every listed path: when a
// files clip's list cannot be read, or the clips reach the cap, every folder stays. The first
// error stops the sweep. Only logs; answers how many entries went.
std::size_t sweep_received_folder(ClipStore& store, const std::filesystem::path& received_dir,
                                  std::uint64_t clip_cap = kReceivedSweepClipCap);

}  // namespace qm
