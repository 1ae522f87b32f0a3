#pragma once
// The records' configuration files on a USB drive, and the USB disk halves of the record
// pages' Read and Write buttons.
//
// The drive root is a parameter (the root of a mounted file system). Every file is reached
// from it without following links and never off the drive (io/drive_files.h). Files are
// read with their record's fixed length and written whole through a temporary file that
// is renamed into place, so a failed write never leaves a truncated file under the real
// name.
// Every function returns a base::Status; the page or the window picks the messages it
// shows from it (ShowDriveRead, ShowDriveWrite). Single-threaded; callers own every object
// passed in.

#include <filesystem>
#include <string_view>

#include "base/status.h"
#include "records/docking_info.h"
#include "records/message_sink.h"
#include "records/multi_gas.h"
#include "records/single_gas.h"
#include "rules/record_type.h"

namespace ql::records {

// Messages to the technician.
inline constexpr std::string_view kDockingCfgOpenError = "File open error (Docking.cfg)";
inline constexpr std::string_view kDockingReadSuccess = "USB File Read Success (Docking Info)";
inline constexpr std::string_view kDockingReadFail = "USB File Read Fail (Docking Info)";
inline constexpr std::string_view kDockingWriteSuccess = "USB File write Success (Docking Info)";
inline constexpr std::string_view kDockingWriteFail = "USB File write Fail (Docking Info)";
inline constexpr std::string_view kSingleGasCfgOpenError = "File open error (TKL.cfg)";
inline constexpr std::string_view kSingleGasReadSuccess = "USB File Read Success (TKL Info)";
inline constexpr std::string_view kSingleGasReadFail = "USB File Read Fail (TKL Info)";
inline constexpr std::string_view kSingleGasWriteSuccess = "USB File write Success (TKL Info)";
inline constexpr std::string_view kSingleGasWriteFail = "USB File write Fail (TKL Info)";
inline constexpr std::string_view kMultiGasCfgOpenError = "File open error (RVX.cfg)";
inline constexpr std::string_view kMultiGasReadSuccess = "USB File Read Success (RVX Info)";
inline constexpr std::string_view kMultiGasReadFail = "USB File Read Fail (RVX Info)";
inline constexpr std::string_view kMultiGasWriteSuccess = "USB File write Success (RVX Info)";
inline constexpr std::string_view kMultiGasWriteFail = "USB File write Fail (RVX Info)";

// --- Load and save ------------------------------------------------------------------
// Load: reads up to the record's length from the file into `record`; a shorter file
// leaves the rest of `record` as it was. Neither the file length nor the record's length
// field is checked. A missing or unreadable file is Io with the file's open error
// ("File open error (Docking.cfg)") as its message.
// The detector loads fall back to the older file name (YBR.cfg, HWR.cfg) and, when that
// one is read, copy it (a regular file of the drive, up to 1 MiB) to the current name (the
// copy's own failure is not reported: the record was read). Save: encodes the page into
// `record`, creates the missing folders and writes the whole record; when the file cannot
// be written, the status of the write (io::WriteDriveFile: the kind, and the reason with
// the file's layout path).

base::Status LoadDockingCfg(const std::filesystem::path& usbRoot, DockingInfoRecord& record);
// DockingInfoFromPage fills all 64 bytes.
base::Status SaveDockingCfg(const std::filesystem::path& usbRoot, const DockingPageValues& page,
                            DockingInfoRecord& record);

base::Status LoadSingleGasCfg(const std::filesystem::path& usbRoot, SingleGasOptionRecord& record);
// Zero-fills `record` before encoding, so unchecked rows go out as zeros.
base::Status SaveSingleGasCfg(const std::filesystem::path& usbRoot, const SingleGasPageValues& page,
                              SingleGasOptionRecord& record);

base::Status LoadMultiGasCfg(const std::filesystem::path& usbRoot, MultiGasOptionRecord& record);
base::Status SaveMultiGasCfg(const std::filesystem::path& usbRoot, const MultiGasPageValues& page,
                             MultiGasOptionRecord& record);

// --- USB disk halves of the pages' Read and Write buttons -------------------------------
// Read: zeroes `record`, loads the file, and on success sets `page` from it; the status
// of the load. Write is the Save above.

base::Status ReadDockingFromDrive(const std::filesystem::path& usbRoot, DockingInfoRecord& record,
                                  DockingPageValues& page);
base::Status ReadSingleGasFromDrive(const std::filesystem::path& usbRoot,
                                    SingleGasOptionRecord& record, SingleGasPageValues& page);
base::Status ReadMultiGasFromDrive(const std::filesystem::path& usbRoot,
                                   MultiGasOptionRecord& record, MultiGasPageValues& page);

// The messages of a record type's configuration file on the drive.
struct DriveMessages {
  std::string_view readSuccess;
  std::string_view readFail;
  std::string_view writeSuccess;
  std::string_view writeFail;
};
const DriveMessages& DriveMessagesOf(RecordType type);

// What a page shows after its drive Read: a failed load's own message (the open error),
// then the read success or fail message of `type`.
void ShowDriveRead(RecordType type, const base::Status& status, IMessageSink& sink);
// What a page shows after its drive Write: the write success or fail message of `type`.
// The reason of a failure is not shown; the technician's message stays the same for all.
void ShowDriveWrite(RecordType type, const base::Status& status, IMessageSink& sink);

}  // namespace ql::records
