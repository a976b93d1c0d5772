#pragma once
// <windows.h> for the Win32 side of the platform layer. The Win32 headers map
// names such as CreateDirectory and GetProfileString to their A/W variants with
// macros; those names are operations of our own platform interface, so the
// macros go and the sources below call the ...A functions by their full names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef ReplaceFile
#undef GetProfileString
#undef GetProfileInt
#undef WriteProfileString
#undef GetPrivateProfileString
#undef GetPrivateProfileInt
#undef WritePrivateProfileString

#include <string>

namespace platform::win32 {

// The system's text for a Win32 error code (GetLastError()), without the
// trailing line break; "error N" when the system has none.
std::string ErrorText(DWORD code);

// The absolute form of path (GetFullPathNameA); path itself when that fails.
std::string FullPath(const std::string& path);

}  // namespace platform::win32
