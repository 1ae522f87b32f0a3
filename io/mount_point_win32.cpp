#include <windows.h>

#include <string>

#include "io/mount_point.h"

namespace ql::io {

bool IsMountRoot(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  // The volume a folder is on is named by its mount point: a drive root ("E:\") or a
  // folder a volume is mounted on.
  std::wstring wanted = std::filesystem::absolute(folder, ec).wstring();
  if (ec) return false;
  if (wanted.empty() || wanted.back() != L'\\') wanted += L'\\';
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(wanted.c_str(), volume, MAX_PATH)) return false;
  if (_wcsicmp(volume, wanted.c_str()) != 0) return false;
  // The volume Windows runs from is never a drive to hand to a station.
  wchar_t windows[MAX_PATH + 1] = {};
  wchar_t systemVolume[MAX_PATH + 1] = {};
  if (!::GetWindowsDirectoryW(windows, MAX_PATH) ||
      !::GetVolumePathNameW(windows, systemVolume, MAX_PATH)) {
    return false;
  }
  return _wcsicmp(volume, systemVolume) != 0;
}

}  // namespace ql::io
