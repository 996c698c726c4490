#pragma once

#include <cstdint>

#include "os/geometry.h"

// The system's numbers for windows and messages, under the names the system gives them, so the
// platform services read like the calls they make.
namespace qm::os {

// Window messages.
inline constexpr std::uint32_t kWmNull = 0x0000;
inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmSetText = 0x000C;
inline constexpr std::uint32_t kWmGetTextLength = 0x000E;
// SendMessageTimeoutW's flags.
inline constexpr std::uint32_t kSmtoNormal = 0x0000;
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;
inline constexpr std::uint32_t kWmPaint = 0x000F;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQueryEndSession = 0x0011;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmEndSession = 0x0016;
inline constexpr std::uint32_t kWmEraseBkgnd = 0x0014;
inline constexpr std::uint32_t kWmSettingChange = 0x001A;
inline constexpr std::uint32_t kWmCancelMode = 0x001F;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmPowerBroadcast = 0x0218;
inline constexpr std::uint32_t kWmWtsSessionChange = 0x02B1;
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;
inline constexpr std::uint32_t kWmHotkey = 0x0312;
inline constexpr std::uint32_t kWmClipboardUpdate = 0x031D;
inline constexpr std::uint32_t kWmApp = 0x8000;
// WM_ACTIVATE's low word.
inline constexpr std::uint32_t kWaInactive = 0;
inline constexpr std::uint32_t kWaActive = 1;

// Window styles.
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsMaximize = 0x01000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsOverlappedWindow = 0x00CF0000;

// Extended window styles.
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;
inline constexpr std::uint32_t kWsExTransparent = 0x00000020;
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;
inline constexpr std::uint32_t kWsExLayered = 0x00080000;
inline constexpr std::uint32_t kWsExNoActivate = 0x08000000;

// Window fields (GetWindowLongPtrW).
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr int kGwlpUserData = -21;

// GetAncestor.
inline constexpr std::uint32_t kGaParent = 1;
inline constexpr std::uint32_t kGaRoot = 2;
inline constexpr std::uint32_t kGaRootOwner = 3;

// ShowWindow.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowMinNoActive = 7;
inline constexpr int kSwShowNa = 8;
inline constexpr int kSwRestore = 9;

// WM_SYSCOMMAND's commands (the system menu's entries); the low four bits are the system's.
inline constexpr std::uint32_t kScSize = 0xF000;
inline constexpr std::uint32_t kScMove = 0xF010;
inline constexpr std::uint32_t kScMinimize = 0xF020;
inline constexpr std::uint32_t kScMaximize = 0xF030;
inline constexpr std::uint32_t kScClose = 0xF060;
inline constexpr std::uint32_t kScRestore = 0xF120;

// EnableMenuItem and TrackPopupMenu.
inline constexpr std::uint32_t kMfByCommand = 0x0000;
inline constexpr std::uint32_t kMfEnabled = 0x0000;
inline constexpr std::uint32_t kMfGrayed = 0x0001;
inline constexpr std::uint32_t kMfDisabled = 0x0002;
inline constexpr std::uint32_t kTpmRightButton = 0x0002;
inline constexpr std::uint32_t kTpmReturnCmd = 0x0100;

// SetWindowPos.
inline constexpr Hwnd kHwndTop = 0;
inline constexpr Hwnd kHwndBottom = 1;
inline constexpr Hwnd kHwndTopmost = static_cast<Hwnd>(-1);
inline constexpr Hwnd kHwndNoTopmost = static_cast<Hwnd>(-2);
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;

// The parent that makes a window message-only.
inline constexpr Hwnd kHwndMessage = static_cast<Hwnd>(-3);

// PeekMessageW.
inline constexpr std::uint32_t kPmNoRemove = 0x0000;
inline constexpr std::uint32_t kPmRemove = 0x0001;

// Desktop window manager attributes.
inline constexpr std::uint32_t kDwmwaNcRenderingPolicy = 2;
inline constexpr std::uint32_t kDwmwaTransitionsForceDisabled = 3;
inline constexpr std::uint32_t kDwmwaCloak = 13;
inline constexpr std::uint32_t kDwmwaCloaked = 14;
inline constexpr std::uint32_t kDwmwaUseImmersiveDarkModeBefore20H1 = 19;
inline constexpr std::uint32_t kDwmwaUseImmersiveDarkMode = 20;
inline constexpr std::uint32_t kDwmwaWindowCornerPreference = 33;
inline constexpr std::uint32_t kDwmwaBorderColor = 34;
inline constexpr std::uint32_t kDwmwaCaptionColor = 35;
inline constexpr std::uint32_t kDwmwaVisibleFrameBorderThickness = 37;
inline constexpr std::uint32_t kDwmwaSystemBackdropType = 38;
inline constexpr std::uint32_t kDwmCloakedApp = 1;
// DWM_E_COMPOSITIONDISABLED: a desktop without composition cannot cloak.
inline constexpr std::int32_t kDwmECompositionDisabled = static_cast<std::int32_t>(0x80263001u);

// SetWindowDisplayAffinity.
inline constexpr std::uint32_t kWdaNone = 0x00;
inline constexpr std::uint32_t kWdaExcludeFromCapture = 0x11;

// SystemParametersInfoW.
inline constexpr std::uint32_t kSpiGetClientAreaAnimation = 0x1042;
inline constexpr std::uint32_t kSpiGetScreenReader = 0x0046;

// GetSystemMetrics.
inline constexpr int kSmSwapButton = 23;
inline constexpr int kSmCxIcon = 11;
inline constexpr int kSmCxSmIcon = 49;
inline constexpr int kSmXVirtualScreen = 76;
inline constexpr int kSmYVirtualScreen = 77;
inline constexpr int kSmCxVirtualScreen = 78;
inline constexpr int kSmCyVirtualScreen = 79;

// DPI awareness contexts (DPI_AWARENESS_CONTEXT_*); a thread starts system aware.
inline constexpr std::int64_t kDpiAwarenessContextUnaware = -1;
inline constexpr std::int64_t kDpiAwarenessContextSystemAware = -2;
inline constexpr std::int64_t kDpiAwarenessContextPerMonitorAware = -3;
inline constexpr std::int64_t kDpiAwarenessContextPerMonitorAwareV2 = -4;

// SetLayeredWindowAttributes.
inline constexpr std::uint32_t kLwaColorKey = 0x1;
inline constexpr std::uint32_t kLwaAlpha = 0x2;
// UpdateLayeredWindow's flag and blend of a per-pixel-alpha bitmap.
inline constexpr std::uint32_t kUlwAlpha = 0x2;
inline constexpr std::uint8_t kAcSrcOver = 0x00;
inline constexpr std::uint8_t kAcSrcAlpha = 0x01;
// CombineRgn's mode and answers.
inline constexpr int kRgnDiff = 4;
inline constexpr int kRegionError = 0;
inline constexpr int kNullRegion = 1;
inline constexpr int kSimpleRegion = 2;
inline constexpr int kComplexRegion = 3;

}  // namespace qm::os
