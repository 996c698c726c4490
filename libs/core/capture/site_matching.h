#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// Trimmed of white space, trailing dots dropped, ASCII letters lower-cased.
std::string normalize_host(std::string_view text);

// Whether the host is one of the entries or a subdomain of one (both normalised; an empty host
// or entry matches nothing).
bool site_matches_any(std::span<const std::string> entries, std::string_view host);
bool site_matches_entry(std::string_view entry, std::string_view host);

// The page address of an HTML clipboard block: the "SourceURL:" line of its header (the first
// 4096 bytes, up to the first line that starts with '<'), trimmed.
std::optional<std::string> html_source_url(std::string_view html);

}  // namespace qm
