#pragma once

#include <cstddef>
#include <filesystem>

namespace qm {

class ClipStore;

// The start's sweep of the payload folder, run after the store is migrated and before anything
// can write a payload: removes every ".bin" file (in any letter case) that no clip points at,
// compared by file name, and every ".tmp" file a write cut short (a kill, a full disk) left
// behind. Folders stay. Only logs; a store error removes nothing. Answers how many files went.
std::size_t sweep_blob_folder(ClipStore& store, const std::filesystem::path& blobs_dir);

}  // namespace qm
