#pragma once
// The firmware block of a record page: a group with the version label, the path field,
// Browse, the page's own progress bar and Write. Browse chooses and checks a file; Write
// checks it again, then uploads it through the station link or copies it to the USB
// drive's firmware folder; emptying the path field empties the version label. One
// implementation for the three pages; what differs between them (ids, captions, the
// arrangement, accepted names, the multi-gas ".bin" check, the drive folder and renames,
// the messages) comes from a table by page and from the core's rules by page.
//
// GUI thread only.

#include <QString>
#include <string>

#include "pages/field_widgets.h"
#include "pages/page_host.h"
#include "records/firmware.h"
#include "rules/record_type.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ql::pages {

class FirmwareBlock : public PageFrame {
  Q_OBJECT
 public:
  // Builds the page's group with its controls, each with its id and accessible name.
  FirmwareBlock(IPageHost& host, RecordType page, QWidget* parent);

  void Browse();
  void Write();
  // Empties the path field and the label (after a successful upload, on every page).
  void Clear();
  // The file name remembered by the last Browse (empty before any).
  const std::string& BrowsedName() const { return m_browsedName; }

  QString Path() const;
  QProgressBar* Bar() const { return m_bar; }
  // With the page: the path field, Browse, Write and the title. The version label and the
  // bar keep their state.
  void EnableBlock(bool enabled);
  // While busy, Browse and Write are disabled; not busy gives them `enabled`.
  void SetBusy(bool busy, bool enabled);

 private:
  void CopyToDrive(const std::string& pathText);

  IPageHost& m_host;
  RecordType m_page;
  QLabel* m_label = nullptr;    // version or failure text
  QLineEdit* m_path = nullptr;  // path of the accepted file
  QPushButton* m_browse = nullptr;
  QProgressBar* m_bar = nullptr;  // the page's own upload bar
  QPushButton* m_write = nullptr;
  std::string m_browsedName;
  // The file last checked by Browse, as the page's buffer holds it.
  records::FirmwareImage m_image;
};

}  // namespace ql::pages
