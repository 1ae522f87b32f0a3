/*
 * Implements the drive choice and the still-mounted check, using io::IsMountRoot for the system
 * check and reporting problems only through the passed message callback.
 */
#include "usbdisk/usb_drive.h"

#include "io/mount_point.h"

namespace ql::usbdisk {

bool SystemMountCheck::IsMountRoot(const std::filesystem::path& folder) const {
  return io::IsMountRoot(folder);
}

std::optional<std::filesystem::path> ChooseUsbDrive(const FolderChooser& chooseFolder,
                                                    const IMountCheck& mounts,
                                                    const MessagePath& showMessage) {
  const auto chosen = chooseFolder();
  // An empty answer is a cancel: it returns nothing and shows no message.
  if (!chosen) return std::nullopt;
  if (!mounts.IsMountRoot(*chosen)) {
    showMessage(kNotADrive);
    return std::nullopt;
  }
  return chosen;
}

std::string NoLongerMountedMessage(const std::filesystem::path& root) {
  return root.string() + " is no longer mounted";
}

bool DriveStillMounted(const std::filesystem::path& root, const IMountCheck& mounts,
                       std::string_view failureMessage, const MessagePath& showMessage) {
  if (mounts.IsMountRoot(root)) return true;
  // Two messages in this order: the caller's failure text first, then the root that is gone.
  showMessage(failureMessage);
  showMessage(NoLongerMountedMessage(root));
  return false;
}

}  // namespace ql::usbdisk
