#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/geometry.h"

#include "os/system_errors.h"

namespace qm::os {

// Folders the shell knows by id (SHGetKnownFolderPath's FOLDERID_*).
enum class KnownFolder : std::uint8_t {
  kPrograms,        // the user's Start-menu Programs
  kCommonPrograms,  // all users' Start-menu Programs
  kStartup,
  kDesktop,
  kDocuments,
  kDownloads,
  kRoamingAppData,
  kLocalAppData,
};

// HRESULTs of the shell calls.
inline constexpr std::int32_t kHresultFileNotFound = static_cast<std::int32_t>(0x80070002);
inline constexpr std::int32_t kHresultNoAssociation = static_cast<std::int32_t>(0x80070483);
inline constexpr std::int32_t kHresultInsufficientBuffer = static_cast<std::int32_t>(0x8007007A);
inline constexpr std::int32_t kClassNotRegistered = static_cast<std::int32_t>(0x80040154);

// AssocQueryStringW.
inline constexpr std::uint32_t kAssocfNoTruncate = 0x20;
inline constexpr std::uint32_t kAssocfIsProtocol = 0x1000;
inline constexpr std::uint32_t kAssocstrExecutable = 2;

// IShellItemImageFactory::GetImage's flag that never substitutes the file type's icon.
inline constexpr std::uint32_t kSiigbfThumbnailOnly = 0x8;
// What GetImage answers when no thumbnail can be made (WTS_E_FAILEDEXTRACTION).
inline constexpr std::int32_t kWtsFailedExtraction = static_cast<std::int32_t>(0x8004B200u);

// A shell item asked for its IShellItemImageFactory; 0 is none.
using ShellItem = std::uint64_t;

// A shell link object (IShellLinkW with its IPersistFile); 0 is none.
using ShellLinkObject = std::uint64_t;

// One window of the shell's window collection (IShellWindows::Item): the window of its shell
// browser (none when it cannot be read) and the folder its active view shows (none when the
// view, its folder or the folder's path cannot be read).
struct ShellWindowItem {
  std::optional<Hwnd> browser_window;
  std::optional<std::string> folder_path;
};

// The shell: known folders (real folders on this machine), link files, file associations and
// their default handlers, "open" requests and Explorer's windows. Text crosses as UTF-8.
class SystemShell {
 public:
  virtual ~SystemShell() = default;

  virtual std::expected<std::string, std::int32_t> sh_get_known_folder_path(KnownFolder folder,
                                                                            std::uint32_t flags) = 0;

  // CoCreateInstance(CLSID_ShellLink) and its interfaces. Loading a file that is no link, or
  // is damaged, fails with E_FAIL and leaves the object empty.
  virtual std::expected<ShellLinkObject, std::int32_t> create_shell_link() = 0;
  virtual std::int32_t shell_link_load(ShellLinkObject link, std::string_view path, std::uint32_t mode) = 0;
  // IShellLinkW::GetPath with room for `capacity` characters: the target, cut to fit; "" for a
  // link to something that is not a file.
  virtual std::expected<std::string, std::int32_t> shell_link_get_path(ShellLinkObject link,
                                                                       std::uint32_t capacity) = 0;
  // IShellLinkW::GetIconLocation: the icon file ("" for the target's own) and its index.
  virtual std::expected<std::pair<std::string, int>, std::int32_t> shell_link_get_icon_location(
      ShellLinkObject link) = 0;
  virtual void shell_link_release(ShellLinkObject link) = 0;

  // SHGetFileInfoW(SHGFI_DISPLAYNAME): the name Explorer shows for a file; none when the call fails.
  virtual std::optional<std::string> sh_get_file_info_display_name(std::string_view path) = 0;

  // AssocQueryStringW. Without room (`capacity` 0) it answers the needed length in characters,
  // its NUL included, in `*length`; with room, the text when it fits.
  virtual std::int32_t assoc_query_string(std::uint32_t flags, std::uint32_t kind, std::string_view association,
                                          std::string_view extra, std::string* out, std::uint32_t* length) = 0;

  // The shell windows collection (CoCreateInstance(CLSID_ShellWindows) and its items, each
  // through its shell browser and active view to its folder's path). Needs COM on the thread.
  virtual std::expected<std::vector<ShellWindowItem>, std::int32_t> shell_windows() = 0;

  // SHCreateItemFromParsingName for IShellItemImageFactory, its GetImage (a bitmap of the icons'
  // GDI objects, fitting the box with its aspect kept, which the caller deletes) and Release.
  virtual std::expected<ShellItem, std::int32_t> sh_create_item_image_factory(std::string_view path) = 0;
  virtual std::expected<std::uint64_t, std::int32_t> shell_item_get_image(ShellItem item, std::uint32_t width,
                                                                          std::uint32_t height, std::uint32_t flags) = 0;
  virtual void shell_item_release(ShellItem item) = 0;

  // ShellExecuteW: a value above 32 for success, else the error code.
  virtual std::int64_t shell_execute(std::string_view verb, std::string_view file, std::string_view parameters) = 0;
};

}  // namespace qm::os
