/*
 * Runs a page's firmware Write checks in a fixed order and returns at the first refusal. An early
 * refusal comes from Refused, with an empty label and an empty image, and only the container check
 * fills the label. CheckNamedFirmware first applies the Browse name rule, then passes the same
 * path to CheckFirmwareChoice with the file's name as the browsed one.
 */
#include "records/firmware_choice.h"

#include <filesystem>
#include <system_error>

#include "rules/firmware_names.h"

namespace ql::records {
namespace {

FirmwareChoice Refused(base::ErrorKind kind, std::string_view message) {
  FirmwareChoice choice;
  choice.status = base::Status::Error(kind, std::string(message));
  return choice;
}

}  // namespace

FirmwareChoice CheckFirmwareChoice(RecordType page, std::string_view pathText,
                                   std::string_view browsedName) {
  using base::ErrorKind;
  if (pathText.empty()) return Refused(ErrorKind::BadArgument, rules::kMsgFirmwareEmpty);
  if (!rules::IsWriteFirmwareName(page, pathText, browsedName)) {
    return Refused(ErrorKind::BadArgument, rules::FirmwareNameMismatchMessage(page));
  }
  const std::filesystem::path path{std::string(pathText)};
  // With an error code, a path that cannot be inspected reads as not a regular file and gets the
  // same refusal instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return Refused(ErrorKind::Io, rules::kMsgFileDoesNotExist);
  }
  if (page == RecordType::MultiGas && !rules::EndsInBin(pathText)) {
    return Refused(ErrorKind::BadArgument, rules::kMsgNotCorrectBinFile);
  }
  FirmwareChoice choice;
  const FirmwareCheck check = VerifyFirmwareFile(page, path, choice.image);
  choice.label = check.label;
  if (!check.ok()) {
    choice.status =
        base::Status::Error(ErrorKind::BadArgument, std::string(rules::kMsgNotCorrectFirmware));
    // VerifyFirmwareFile fills the image even for a refused file, so the image is cleared here
    // while the label keeps the family's failure text.
    choice.image = {};
    return choice;
  }
  // The stored name is the whole path text, not only its file name part.
  choice.image.fileName = std::string(pathText);
  return choice;
}

FirmwareChoice CheckNamedFirmware(RecordType page, std::string_view path) {
  const std::string_view name = rules::FileNamePart(path);
  if (!rules::IsBrowseFirmwareName(page, name)) {
    return Refused(base::ErrorKind::BadArgument, rules::FirmwareNameMismatchMessage(page));
  }
  return CheckFirmwareChoice(page, path, name);
}

}  // namespace ql::records
