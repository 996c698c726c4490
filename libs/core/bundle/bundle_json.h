#pragma once

#include <expected>
#include <string>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/json/error.h"
#include "core/bundle/bundle.h"

namespace qm {

// A date-time of the bundle: RFC 3339 in UTC with "Z", the fraction of a second left out when it
// is zero ("2025-03-01T08:30:00Z", "2025-03-01T08:30:00.250Z").
std::string bundle_time_text(TimeMs at);

// Appends the bundle as one compact JSON object, keys in their fixed order and the optional ones
// left out as the format says. Text that is not UTF-8 is written repaired (U+FFFD).
void write_bundle_json(const Bundle& bundle, std::string& out);

// Reads the decrypted content: one object and nothing after it but white space, each known key
// at most once, any other key ignored. The first problem fails the whole bundle, as the JSON
// reader's description with its line and column.
std::expected<Bundle, json::Error> export_bundle_read(ByteView plaintext);

}  // namespace qm
