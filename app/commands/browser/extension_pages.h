#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qm::app {

struct AppState;
struct BrowserSystem;

// Where the outside extension store shows an item; the extension's identifier follows.
inline constexpr std::string_view kStoreDetailBase = "https://chromewebstore.google.com/detail/";

// The extension's store page opened in the browser; its own page of installed extensions at
// this extension. A key is used as given: no trimming or change of case.
std::expected<void, std::string> open_store_page(const AppState& state, const BrowserSystem& system,
                                                 const std::string& key);
std::expected<void, std::string> open_extensions_page(const AppState& state, const BrowserSystem& system,
                                                      const std::string& key);

}  // namespace qm::app
