#pragma once

#include <string>

#include "base/bytes.h"
#include "sync_protocol/records/sync_records.h"

namespace qm::sync {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits: how every digest of the sync
// protocol is written and compared.
std::string sha256_hex(ByteView bytes);

// A clip's key: the SHA-256 of its kind tag and its identifying fields (text; html and text; png;
// a picture's digest; a file list's tag), each framed by its length as 8 bytes, big-endian. No
// other field enters it.
std::string content_digest(const ClipContent& content);

// Whether the clip's key is the content digest of its content, byte for byte.
bool key_matches_content(const SyncClip& clip);

}  // namespace qm::sync
