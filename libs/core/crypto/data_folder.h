#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/crypto/master_key.h"
#include "core/crypto/startup_paths.h"
#include "base/store_error.h"

namespace qm {

// Creates the data folder and its folders "blobs", "icons" and "logs", in this order; the first
// failure is returned.
std::expected<void, StoreError> create_data_folders(const std::filesystem::path& data_dir);

// Makes a new random master key, wraps it with the data protection and writes the wrapped bytes
// to "master.key" via "master.key.tmp".
std::expected<MasterKey, StoreError> create_master_key(StartupPaths& paths);

// Wraps `key` with the data protection and writes it to "master.key" via "master.key.tmp", for a
// key that is to be sealed anew; the file is unchanged when wrapping or writing fails.
std::expected<void, StoreError> write_master_key(const StartupPaths& paths, const MasterKey& key);

// Moves data that can no longer be decrypted (the key file, the database with its "-wal" and
// "-shm" files, the "blobs" and "received" folders) into a new "unreadable-<UTC time>" folder,
// recreates the folder layout and makes a new key. Nothing is ever deleted.
std::expected<MasterKey, StoreError> set_aside_unreadable_data(StartupPaths& paths);

// The current UTC time as "%Y%m%d%H%M%S".
std::string timestamp_compact();

}  // namespace qm
