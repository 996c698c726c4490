#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/system_shell.h"
#include "os/simulated/shell_link_file.h"

namespace qm::os {

class Desktop;

// What a thumbnail handler makes of a file: pixels that fit the asked box, blue, green, red,
// alpha, top row first (alpha 0 throughout for a picture without one).
struct ShellThumbnail {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};
using ThumbnailHandler =
    std::function<std::optional<ShellThumbnail>(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height)>;

// One "open" request the program made of the shell.
struct OpenRequest {
  std::string verb;
  std::string file;
  std::string parameters;
  friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};

// The shell of the simulated desktop. Known folders are real folders under the desktop's root
// ("users/<name>/..." for the user's, "machine/ProgramData/..." for all users'), made private
// on first use. Link files are real files in the format of shell_link_file.h. Default handlers
// start with none; tests register them as installers would.
class SimulatedSystemShell final : public SystemShell {
 public:
  explicit SimulatedSystemShell(Desktop& desktop);

  std::expected<std::string, std::int32_t> sh_get_known_folder_path(KnownFolder folder, std::uint32_t flags) override;
  std::expected<ShellLinkObject, std::int32_t> create_shell_link() override;
  std::int32_t shell_link_load(ShellLinkObject link, std::string_view path, std::uint32_t mode) override;
  std::expected<std::string, std::int32_t> shell_link_get_path(ShellLinkObject link, std::uint32_t capacity) override;
  std::expected<std::pair<std::string, int>, std::int32_t> shell_link_get_icon_location(ShellLinkObject link) override;
  void shell_link_release(ShellLinkObject link) override;
  std::optional<std::string> sh_get_file_info_display_name(std::string_view path) override;
  std::int32_t assoc_query_string(std::uint32_t flags, std::uint32_t kind, std::string_view association,
                                  std::string_view extra, std::string* out, std::uint32_t* length) override;
  std::int64_t shell_execute(std::string_view verb, std::string_view file, std::string_view parameters) override;
  std::expected<std::vector<ShellWindowItem>, std::int32_t> shell_windows() override;
  std::expected<ShellItem, std::int32_t> sh_create_item_image_factory(std::string_view path) override;
  std::expected<std::uint64_t, std::int32_t> shell_item_get_image(ShellItem item, std::uint32_t width,
                                                                  std::uint32_t height, std::uint32_t flags) override;
  void shell_item_release(ShellItem item) override;

  // The thumbnail handler installed for picture files (none at first: no file has a thumbnail).
  void set_thumbnail_handler(ThumbnailHandler handler);
  std::size_t open_shell_items() const;

  // Installers and the user.
  // Writes a link file (atomically), making its folder.
  void write_link(const std::filesystem::path& file, const ShellLinkFile& link);
  // The executable that opens a scheme ("https") or extension (".txt"); none removes it.
  void set_default_handler(std::string_view association, std::optional<std::string> executable);
  // What Explorer shows as a file's name; none makes the call fail for that file. Without an
  // entry a link shows its file stem, other files their file name.
  void set_display_name(const std::filesystem::path& file, std::optional<std::string> name);
  void set_known_folder_failure(KnownFolder folder, std::optional<std::int32_t> hresult);
  void set_shell_link_failure(std::optional<std::int32_t> hresult);

  std::vector<OpenRequest> open_requests() const;
  std::size_t open_shell_links() const;

  // Explorer opens a window on a folder: a window of class "CabinetWClass" owned by an
  // "explorer.exe" process (started with the first window), titled with the folder's name.
  std::uint64_t open_explorer_window(const std::filesystem::path& folder);
  // The windows inside an Explorer window or the desktop: the tab, the folder view
  // ("SHELLDLL_DefView"), the item list inside it and the address field ("Edit"; none for the
  // desktop). The user clicks one to give it the focus.
  struct ExplorerParts {
    std::uint64_t tab = 0, folder_view = 0, items = 0, address = 0;
  };
  std::optional<ExplorerParts> explorer_parts(std::uint64_t window) const;
  // The desktop's window ("Progman") with its folder view, made on first use.
  std::uint64_t desktop_window();
  // A collection item whose folder cannot be read, as the shell sometimes answers.
  void set_folder_unreadable(std::uint64_t window, bool unreadable);
  void set_shell_windows_failure(std::optional<std::int32_t> hresult);

  // The folder an Explorer window shows; none for any other window.
  std::optional<std::filesystem::path> explorer_folder(std::uint64_t window) const;

 private:
  std::filesystem::path known_folder(KnownFolder folder) const;
  std::uint32_t explorer_process();
  ExplorerParts add_explorer_parts(std::uint64_t window, std::uint32_t process, bool with_address);

  Desktop& desktop_;
  mutable std::mutex mutex_;
  std::map<ShellLinkObject, std::optional<ShellLinkFile>> links_;
  ShellLinkObject next_link_ = 0x5004;
  std::map<std::string, std::string> handlers_;  // by lower-case association
  std::map<std::filesystem::path, std::optional<std::string>> display_names_;
  std::map<KnownFolder, std::int32_t> folder_failures_;
  std::optional<std::int32_t> link_failure_;
  std::vector<OpenRequest> requests_;
  std::uint32_t explorer_process_ = 0;
  std::map<std::uint64_t, std::filesystem::path> explorer_windows_;
  std::map<std::uint64_t, ExplorerParts> explorer_parts_;
  std::set<std::uint64_t> unreadable_folders_;
  std::optional<std::int32_t> shell_windows_failure_;
  std::uint64_t desktop_window_ = 0;
  ThumbnailHandler thumbnails_;
  std::map<ShellItem, std::string> items_;
  ShellItem next_item_ = 0x7004;
};

}  // namespace qm::os
