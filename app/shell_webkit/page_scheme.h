#pragma once

#include <string>
#include <string_view>

#include "app/assets/asset_table.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace qm::app {

// The program's own origin: its scheme, plain (not the secure form), and its one host.
inline constexpr std::string_view kPageScheme = "quillmere";
inline constexpr std::string_view kPageOrigin = "quillmere://app";

// The address of a page of the program's own origin, e.g. "quillmere://app/index.html".
std::string page_address(std::string_view page);

// Whether an address lies on the program's own origin.
bool is_own_origin(std::string_view address);

// Answers every request of the context's web views for the program's scheme from the embedded
// files, HTML with the page policy as its Content-Security-Policy header. `assets` and `policy`
// must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets, std::string_view policy);

}  // namespace qm::app
