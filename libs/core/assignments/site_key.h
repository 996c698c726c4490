#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The longest site key: 200 characters.
inline constexpr std::size_t kSiteKeyLimit = 200;

// The host of an http or https address, lower-cased, without user information, port, trailing
// dots and one leading "www."; none for other schemes or hosts with other characters than ASCII
// letters, digits, "-", "." and ":". The text is not trimmed.
std::optional<std::string> host_of_url(std::string_view address);

// The one text by which a website is named everywhere, from a bare host, a host with path or
// port, or a full address; none when the text names no site.
std::optional<std::string> normalize_site_key(std::string_view text);

}  // namespace qm
