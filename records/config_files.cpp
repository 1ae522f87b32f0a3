/*
 * Loads and saves the docking, single-gas and multi-gas configuration records on a drive and
 * reports the outcome as messages. The single-gas and multi-gas loads fall back to an older file
 * name and copy that file forward. Saves fill the record from the page values and write its bytes
 * whole. The Read functions reset the record, load it and copy it onto the page only on success;
 * ShowDriveRead and ShowDriveWrite turn the status into per-record messages.
 */
#include "records/config_files.h"

#include <string>

#include "io/drive_files.h"
#include "io/drive_layout.h"

namespace ql::records {
namespace {

namespace fs = std::filesystem;

// An older configuration file may be of any length; it is copied whole, within reason.
constexpr std::uintmax_t kMaxCopiedCfgSize = std::uintmax_t{1} << 20;

// Reads the current file, or else the older one, which is then copied to the current name.
// Both are files of the drive itself (io/drive_files.h), so the copy never brings a file of
// this computer onto the drive.
bool LoadWithFallback(const fs::path& usbRoot, std::string_view currentPath,
                      std::string_view oldPath, std::span<std::uint8_t> buffer) {
  // Example: when only the old file exists, the record comes from it and the current file is
  // written from it, so the next load finds the current file first.
  if (io::ReadDriveFilePrefix(usbRoot, currentPath, buffer)) return true;
  if (!io::ReadDriveFilePrefix(usbRoot, oldPath, buffer)) return false;
  // The old file is read a second time, whole, because the prefix read filled only the record's
  // buffer, and the copy keeps any bytes past it.
  if (const auto old = io::ReadDriveFile(usbRoot, oldPath, kMaxCopiedCfgSize)) {
    // The record was read; a copy that fails is made again on the next read.
    static_cast<void>(io::WriteDriveFile(usbRoot, currentPath, *old));
  }
  return true;
}

base::Status OpenError(std::string_view message) {
  return base::Status::Error(base::ErrorKind::Io, std::string(message));
}

}  // namespace

base::Status LoadDockingCfg(const fs::path& usbRoot, DockingInfoRecord& record) {
  // Docking has no older file name, so a missing file is an error straight away.
  if (!io::ReadDriveFilePrefix(usbRoot, io::kDockingCfgPath, record.bytes)) {
    return OpenError(kDockingCfgOpenError);
  }
  return base::Status::Ok();
}

base::Status SaveDockingCfg(const fs::path& usbRoot, const DockingPageValues& page,
                            DockingInfoRecord& record) {
  // Fills the record as loaded rather than a fresh one, so bytes the page does not set keep what
  // the file held.
  DockingInfoFromPage(page, record);
  return io::WriteDriveFile(usbRoot, io::kDockingCfgPath, record.bytes);
}

base::Status LoadSingleGasCfg(const fs::path& usbRoot, SingleGasOptionRecord& record) {
  if (!LoadWithFallback(usbRoot, io::kSingleGasCfgPath, io::kSingleGasOldCfgPath, record.bytes)) {
    return OpenError(kSingleGasCfgOpenError);
  }
  return base::Status::Ok();
}

base::Status SaveSingleGasCfg(const fs::path& usbRoot, const SingleGasPageValues& page,
                              SingleGasOptionRecord& record) {
  // Unlike the docking and multi-gas saves, this starts from a default record, so nothing from an
  // earlier load reaches the file.
  record = SingleGasOptionRecord{};
  SingleGasOptionsFromPage(page, record);
  return io::WriteDriveFile(usbRoot, io::kSingleGasCfgPath, record.bytes);
}

base::Status LoadMultiGasCfg(const fs::path& usbRoot, MultiGasOptionRecord& record) {
  if (!LoadWithFallback(usbRoot, io::kMultiGasCfgPath, io::kMultiGasOldCfgPath, record.bytes)) {
    return OpenError(kMultiGasCfgOpenError);
  }
  return base::Status::Ok();
}

base::Status SaveMultiGasCfg(const fs::path& usbRoot, const MultiGasPageValues& page,
                             MultiGasOptionRecord& record) {
  MultiGasOptionsFromPage(page, record);
  return io::WriteDriveFile(usbRoot, io::kMultiGasCfgPath, record.bytes);
}

base::Status ReadDockingFromDrive(const fs::path& usbRoot, DockingInfoRecord& record,
                                  DockingPageValues& page) {
  // The record is reset first, so whatever the load leaves unwritten holds defaults rather than an
  // earlier record's bytes.
  record = DockingInfoRecord{};
  base::Status loaded = LoadDockingCfg(usbRoot, record);
  if (loaded.ok()) DockingInfoToPage(record, page);
  return loaded;
}

base::Status ReadSingleGasFromDrive(const fs::path& usbRoot, SingleGasOptionRecord& record,
                                    SingleGasPageValues& page) {
  record = SingleGasOptionRecord{};
  base::Status loaded = LoadSingleGasCfg(usbRoot, record);
  if (loaded.ok()) SingleGasOptionsToPage(record, page);
  return loaded;
}

base::Status ReadMultiGasFromDrive(const fs::path& usbRoot, MultiGasOptionRecord& record,
                                   MultiGasPageValues& page) {
  record = MultiGasOptionRecord{};
  base::Status loaded = LoadMultiGasCfg(usbRoot, record);
  if (loaded.ok()) MultiGasOptionsToPage(record, page);
  return loaded;
}

const DriveMessages& DriveMessagesOf(RecordType type) {
  static constexpr DriveMessages kDocking{kDockingReadSuccess, kDockingReadFail,
                                          kDockingWriteSuccess, kDockingWriteFail};
  static constexpr DriveMessages kSingleGas{kSingleGasReadSuccess, kSingleGasReadFail,
                                            kSingleGasWriteSuccess, kSingleGasWriteFail};
  static constexpr DriveMessages kMultiGas{kMultiGasReadSuccess, kMultiGasReadFail,
                                           kMultiGasWriteSuccess, kMultiGasWriteFail};
  // RecordType::Docking, and any value outside the enumerators, fall through to the docking
  // messages.
  switch (type) {
    case RecordType::SingleGas:
      return kSingleGas;
    case RecordType::MultiGas:
      return kMultiGas;
    case RecordType::Docking:
      break;
  }
  return kDocking;
}

void ShowDriveRead(RecordType type, const base::Status& status, IMessageSink& sink) {
  // A failed read shows two messages, the status's own text and then the read-fail message; a
  // successful read shows one.
  if (!status.ok()) sink.ShowMessage(status.message);
  const DriveMessages& messages = DriveMessagesOf(type);
  sink.ShowMessage(status.ok() ? messages.readSuccess : messages.readFail);
}

void ShowDriveWrite(RecordType type, const base::Status& status, IMessageSink& sink) {
  // Writes show only the record's success or failure message, never the status text.
  const DriveMessages& messages = DriveMessagesOf(type);
  sink.ShowMessage(status.ok() ? messages.writeSuccess : messages.writeFail);
}

}  // namespace ql::records
