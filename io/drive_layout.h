#pragma once
// The fixed folder layout on a USB drive that carries configuration and firmware files
// between the tool and the docking station (io/drive_files.h reaches them safely).
//
// The drive root is always a parameter: the root of a mounted file system
// (e.g. /media/usb0). Relative paths use forward slashes, as the station expects them.

#include <filesystem>
#include <string_view>

namespace ql::io {

// Configuration files, one record each.
inline constexpr std::string_view kDockingCfgPath = "Config/Docking/Docking.cfg";
inline constexpr std::string_view kSingleGasCfgPath = "Config/TKL/TKL.cfg";
inline constexpr std::string_view kSingleGasOldCfgPath = "Config/YBR/YBR.cfg";  // read only
inline constexpr std::string_view kMultiGasCfgPath = "Config/RVX/RVX.cfg";
inline constexpr std::string_view kMultiGasOldCfgPath = "Config/HWR/HWR.cfg";  // read only

// Their folders, as WRITE passes them to EnsureDirectories.
inline constexpr std::string_view kDockingCfgFolder = "Config/Docking/";
inline constexpr std::string_view kSingleGasCfgFolder = "Config/TKL/";
inline constexpr std::string_view kMultiGasCfgFolder = "Config/RVX/";

// Firmware folders; files keep their own names (detector files get their family's
// current prefix, see the pages).
inline constexpr std::string_view kDockingFirmwareFolder = "Firmware/Docking/";
inline constexpr std::string_view kSingleGasFirmwareFolder = "Firmware/TKL/";
inline constexpr std::string_view kMultiGasFirmwareFolder = "Firmware/RVX/";

// The drive root followed by a relative layout path.
std::filesystem::path DrivePath(const std::filesystem::path& usbRoot, std::string_view relative);

}  // namespace ql::io
