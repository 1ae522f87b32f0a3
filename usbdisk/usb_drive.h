#pragma once
// The choice of the USB drive: a folder chooser whose answer must be the root of a
// mounted file system. The chooser, the mount check and the message path are passed in,
// so tests stand a temporary folder in for a drive.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ql::usbdisk {

inline constexpr const char* kChooseDriveTitle = "Select USB Disk to Save";
inline constexpr const char* kNotADrive = "Please select only usb driver";

class IMountCheck {
 public:
  virtual ~IMountCheck() = default;
  virtual bool IsMountRoot(const std::filesystem::path& folder) const = 0;
};

// The system's own answer (io::IsMountRoot).
class SystemMountCheck final : public IMountCheck {
 public:
  bool IsMountRoot(const std::filesystem::path& folder) const override;
};

using FolderChooser = std::function<std::optional<std::filesystem::path>()>;
using MessagePath = std::function<void(std::string_view)>;

// " is no longer mounted", after the drive root.
std::string NoLongerMountedMessage(const std::filesystem::path& root);

// Before every READ, WRITE and firmware copy in USB disk mode: true while `root` is still a
// mounted drive. A drive that is gone (pulled, unmounted: its mount point is then a folder
// of this computer's own disk) shows `failureMessage`, then "<root> is no longer mounted",
// and gives false, so nothing is read from or written to the folder left behind.
bool DriveStillMounted(const std::filesystem::path& root, const IMountCheck& mounts,
                       std::string_view failureMessage, const MessagePath& showMessage);

// `ChooseUsbDrive`: `chooseFolder` shows the folder chooser titled "Select USB Disk to
// Save". Cancelled: nothing, no message. A folder that is not a mount root: "Please select
// only usb driver" and nothing. Otherwise the chosen root.
std::optional<std::filesystem::path> ChooseUsbDrive(const FolderChooser& chooseFolder,
                                                    const IMountCheck& mounts,
                                                    const MessagePath& showMessage);

}  // namespace ql::usbdisk
