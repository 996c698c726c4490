#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "os/kernel_events.h"

namespace qm::os {

// A registry key handle; 0 is none. The two roots are predefined handles, always open.
using Hkey = std::uint64_t;
inline constexpr Hkey kHkeyCurrentUser = 0x80000001;
inline constexpr Hkey kHkeyLocalMachine = 0x80000002;

// Value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// RegGetValueW's flags: the types the caller takes, the view of the sub key, no expansion.
inline constexpr std::uint32_t kRrfRtRegNone = 0x1;
inline constexpr std::uint32_t kRrfRtRegSz = 0x2;
inline constexpr std::uint32_t kRrfRtRegExpandSz = 0x4;
inline constexpr std::uint32_t kRrfRtRegBinary = 0x8;
inline constexpr std::uint32_t kRrfRtRegDword = 0x10;
inline constexpr std::uint32_t kRrfRtRegMultiSz = 0x20;
inline constexpr std::uint32_t kRrfRtRegQword = 0x40;
inline constexpr std::uint32_t kRrfRtAny = 0xFFFF;
inline constexpr std::uint32_t kRrfSubkeyWow6464Key = 0x10000;
inline constexpr std::uint32_t kRrfSubkeyWow6432Key = 0x20000;
inline constexpr std::uint32_t kRrfNoExpand = 0x10000000;

// Access rights of a key handle; the view flags choose the 64- or 32-bit view of the machine's
// software keys.
inline constexpr std::uint32_t kKeyQueryValue = 0x1;
inline constexpr std::uint32_t kKeySetValue = 0x2;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x4;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x8;
inline constexpr std::uint32_t kKeyNotify = 0x10;
inline constexpr std::uint32_t kKeyWow6464Key = 0x100;
inline constexpr std::uint32_t kKeyWow6432Key = 0x200;
inline constexpr std::uint32_t kDelete = 0x10000;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;

// RegNotifyChangeKeyValue's filter.
inline constexpr std::uint32_t kRegNotifyChangeName = 0x1;
inline constexpr std::uint32_t kRegNotifyChangeAttributes = 0x2;
inline constexpr std::uint32_t kRegNotifyChangeLastSet = 0x4;
inline constexpr std::uint32_t kRegNotifyChangeSecurity = 0x8;

// The registry: the current user's hive and the machine's, their keys and typed values, and
// change notification. Names cross as UTF-8 and compare without regard to letter case. The
// calls answer the status the system's registry calls return (0 for success; never a last error).
//
// A 64-bit program sees the machine's software keys as they are; the 32-bit view (KEY_WOW64_32KEY,
// RRF_SUBKEY_WOW6432KEY) finds them under "SOFTWARE\WOW6432Node", except the shared
// "SOFTWARE\Policies". The view applies to a path given from a root handle.
class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExW. ERROR_FILE_NOT_FOUND for a missing key, ERROR_ACCESS_DENIED for rights the
  // caller lacks (a program that is not elevated cannot write the machine's keys).
  virtual std::expected<Hkey, std::uint32_t> reg_open_key_ex(Hkey key, std::string_view sub_key,
                                                             std::uint32_t options, std::uint32_t access) = 0;
  // RegCreateKeyExW (non-volatile): opens the key, making it and the keys on its way when missing.
  virtual std::expected<Hkey, std::uint32_t> reg_create_key_ex(Hkey key, std::string_view sub_key,
                                                               std::uint32_t options, std::uint32_t access) = 0;
  virtual std::uint32_t reg_close_key(Hkey key) = 0;

  // RegGetValueW. Without `data` it answers the size the value needs in `*size`; with it, the
  // value when `*size` is enough, else ERROR_MORE_DATA and the size needed. A value of a type
  // the restriction leaves out answers ERROR_UNSUPPORTED_TYPE. Text values come back with their
  // terminating NUL (a list with its final empty one) even when stored without it; without
  // RRF_NOEXPAND an expandable text is expanded and read as REG_SZ.
  virtual std::uint32_t reg_get_value(Hkey key, std::string_view sub_key, std::string_view value_name,
                                      std::uint32_t flags, std::uint32_t* type, std::uint8_t* data,
                                      std::uint32_t* size) = 0;
  // RegSetValueExW: the data as given, of any length the type allows.
  virtual std::uint32_t reg_set_value_ex(Hkey key, std::string_view value_name, std::uint32_t type,
                                         ByteView data) = 0;
  virtual std::uint32_t reg_delete_value(Hkey key, std::string_view value_name) = 0;
  // RegDeleteKeyW: a key that has sub keys is not deleted (ERROR_ACCESS_DENIED).
  virtual std::uint32_t reg_delete_key(Hkey key, std::string_view sub_key) = 0;
  // RegEnumKeyExW: the sub key at `index`, in the registry's order (sorted without regard to
  // case); ERROR_NO_MORE_ITEMS past the end, ERROR_MORE_DATA when the name and its NUL need more
  // than `name_capacity` UTF-16 units.
  virtual std::expected<std::string, std::uint32_t> reg_enum_key_ex(Hkey key, std::uint32_t index,
                                                                    std::uint32_t name_capacity) = 0;
  // RegNotifyChangeKeyValue, asynchronous: `event` is signalled once, at the next change the
  // filter covers (values for REG_NOTIFY_CHANGE_LAST_SET, sub keys for REG_NOTIFY_CHANGE_NAME)
  // in the key or, with `watch_subtree`, below it; also when the key is deleted or its handle
  // closed. Then the request is spent; the caller asks again for the next change.
  virtual std::uint32_t reg_notify_change_key_value(Hkey key, bool watch_subtree, std::uint32_t filter,
                                                    Handle event, bool asynchronous) = 0;
};

}  // namespace qm::os
