/*
 * Shared behaviour for record pages: Read and Write, comparing the fields with the last known
 * record, and marking the fields that differ. Read and Write go to the station through the host in
 * link mode; in USB disk mode they use the page's drive file, and a successful transfer becomes
 * the stored record. WatchFields pairs each record label with the widget whose accessible name
 * matches it and connects that widget's change signal. UpdateMarks then compares the page with the
 * stored record and puts a coloured corner and a tooltip on each field that differs. m_filling
 * stays set while a record is loaded into the widgets, so their signals do not update the marks
 * halfway through.
 */
#include "pages/record_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>

#include "pages/field_widgets.h"
#include "pages/firmware_block.h"
#include "records/config_files.h"

namespace ql::pages {

namespace {

// A small triangle in a field's top left corner: noticeable without flooding the page with
// colour, and drawn in logical pixels so it keeps its size at any scale.
class MarkCorner final : public QWidget {
 public:
  // The corner is a child of the field, so it moves with it, and it ignores the mouse, so clicks
  // still reach the field. Its side is half the font height but at least 6: a font height of 16
  // gives 8, and 10 gives 6. SetMark shows it.
  explicit MarkCorner(QWidget* field) : QWidget(field) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const int side = std::max(6, field->fontMetrics().height() / 2);
    setFixedSize(side, side);
    move(0, 0);
    hide();
  }
  void SetColour(const QColor& colour) {
    m_colour = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    // Top left, top right and bottom left corners, so the upper left half of the square is filled.
    const QPolygonF corner{QPointF(0, 0), QPointF(width(), 0), QPointF(0, height())};
    painter.drawPolygon(corner);
  }

 private:
  QColor m_colour;
};

// A field the record's text names: an entry, a check box, a list or a date.
bool IsField(QWidget* widget) {
  // WatchFields uses this so that a caption or container with the same accessible name is never
  // taken as the field.
  return qobject_cast<QLineEdit*>(widget) != nullptr ||
         qobject_cast<QCheckBox*>(widget) != nullptr ||
         qobject_cast<QComboBox*>(widget) != nullptr ||
         qobject_cast<QDateTimeEdit*>(widget) != nullptr;
}

QString Shown(const std::string& value) {
  // Gives an empty value a visible word in the tooltips instead of a blank.
  return value.empty() ? QStringLiteral("(empty)") : FromLatin1(value);
}

}  // namespace

RecordPage::~RecordPage() {
  // The fields outlive this part of the page (QWidget deletes them later) and may still
  // change as they go, when the focus leaves one.
  for (const auto& [label, field] : m_fields) disconnect(field, nullptr, this, nullptr);
}

QString RecordPage::FirmwarePath() const {
  return m_firmware->Path();
}

void RecordPage::ClearFirmwareFields() {
  m_firmware->Clear();
}

QProgressBar* RecordPage::FirmwareBar() const {
  return m_firmware->Bar();
}

void RecordPage::OnRead() {
  BeforeTransfer();
  if (m_host.LinkMode()) {
    m_host.Station().PageRead(Type());  // progress, port check and messages: the engine's
    return;
  }
  // USB disk mode: the progress range is reset to 0..100 and the drive is checked before anything
  // is read. The record becomes the stored one only when the read succeeds.
  m_host.SetProgressRange(0, 100);
  m_host.SetProgressPosition(0);
  if (!m_host.DriveStillMounted(records::DriveMessagesOf(Type()).readFail)) return;
  HeldMessages messages(m_host);
  std::vector<std::uint8_t> record;
  const base::Status read = ReadFromDrive(m_host.UsbRoot(), record);
  records::ShowDriveRead(Type(), read, messages);
  if (read.ok()) SetStoredRecord(record);
  messages.Flush();
}

void RecordPage::OnWrite() {
  // A value the page would not accept is refused here, before the station or the drive
  // sees it.
  if (const base::Status refusal = CheckPage(); !refusal.ok()) {
    m_host.ShowMessage(refusal.message);
    return;
  }
  BeforeTransfer();
  if (m_host.LinkMode()) {
    m_host.Station().PageWrite(Type());
    return;
  }
  m_host.SetProgressRange(0, 100);
  m_host.SetProgressPosition(0);
  if (!m_host.DriveStillMounted(records::DriveMessagesOf(Type()).writeFail)) return;
  HeldMessages messages(m_host);
  std::vector<std::uint8_t> record;
  // The record is filled by WriteToDrive and becomes the stored one only after a successful write.
  const base::Status written = WriteToDrive(m_host.UsbRoot(), record);
  records::ShowDriveWrite(Type(), written, messages);
  if (written.ok()) SetStoredRecord(record);
  messages.Flush();
}

void RecordPage::RecordToPage(std::span<const std::uint8_t> record) {
  // Without this flag, each widget the fill changes would recompute marks against the old stored
  // record; SetStoredRecord then recomputes them once.
  m_filling = true;
  FillFromRecord(record);
  m_filling = false;
  SetStoredRecord(record);
}

void RecordPage::SetStoredRecord(std::span<const std::uint8_t> record) {
  m_stored.assign(record.begin(), record.end());
  // A new stored record drops the read-back marks from an earlier write.
  m_storedDifferently.clear();
  UpdateMarks();
}

std::vector<records::FieldDifference> RecordPage::TakeReadBack(
    std::span<const std::uint8_t> sent, std::span<const std::uint8_t> stored) {
  // Differences are taken before the refill. In each, `before` is the sent value and `after` is
  // the stored one, which is how the orange tooltip reads them.
  std::vector<records::FieldDifference> differences = records::DiffRecords(Type(), sent, stored);
  if (!std::ranges::equal(sent, stored)) {
    // The page shows what the station holds, not what it was asked to hold.
    m_filling = true;
    FillFromRecord(stored);
    m_filling = false;
  }
  m_stored.assign(stored.begin(), stored.end());
  m_storedDifferently.clear();
  // Each difference is keyed by its label, so a field has at most one stored-differently entry.
  for (const records::FieldDifference& d : differences) m_storedDifferently.emplace(d.label, d);
  UpdateMarks();
  return differences;
}

std::vector<records::FieldDifference> RecordPage::ChangedFields() const {
  // Before any read or write nothing is stored, so no field is marked as changed and the Write
  // tooltip stays empty.
  if (m_stored.empty()) return {};
  std::vector<std::uint8_t> now(m_stored.size());
  // The page is written into a zeroed buffer the size of the stored record, then compared with it.
  PageToRecord(now);
  return records::DiffRecords(Type(), m_stored, now);
}

QWidget* RecordPage::FieldWidget(std::string_view label) const {
  const auto it = m_fields.find(label);
  return it == m_fields.end() ? nullptr : it->second;
}

RecordPage::Mark RecordPage::FieldMark(std::string_view label) const {
  QWidget* field = FieldWidget(label);
  if (field == nullptr) return Mark::None;
  const auto it = m_marks.find(field);
  return it == m_marks.end() ? Mark::None : it->second;
}

void RecordPage::WatchFields() {
  // A blank record of the type's size is used only to list the labels ShowRecord gives. A label
  // already paired is skipped, and a label with no matching field stays unpaired and is never
  // marked.
  const std::vector<std::uint8_t> blank(records::RecordSize(Type()));
  const QList<QWidget*> children = findChildren<QWidget*>();
  for (const records::ShownField& shown : records::ShowRecord(Type(), blank)) {
    if (m_fields.contains(shown.label)) continue;
    const QString name = FromLatin1(shown.label);
    const auto found = std::ranges::find_if(
        children, [&](QWidget* w) { return w->accessibleName() == name && IsField(w); });
    if (found != children.end()) m_fields.emplace(shown.label, *found);
  }
  // Every kind of field calls the same handler, which does nothing while a record is being filled
  // in.
  const auto edited = [this] {
    if (!m_filling) UpdateMarks();
  };
  for (const auto& [label, field] : m_fields) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
      connect(edit, &QLineEdit::textChanged, this, edited);
    } else if (auto* box = qobject_cast<QCheckBox*>(field)) {
      connect(box, &QCheckBox::toggled, this, edited);
    } else if (auto* list = qobject_cast<QComboBox*>(field)) {
      connect(list, &QComboBox::currentIndexChanged, this, edited);
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(field)) {
      connect(date, &QDateTimeEdit::dateTimeChanged, this, edited);
    }
  }
}

void RecordPage::UpdateMarks() {
  const std::vector<records::FieldDifference> changed = ChangedFields();
  for (const auto& [label, field] : m_fields) {
    const auto isLabel = [&](const records::FieldDifference& d) { return d.label == label; };
    // A field that differs from the stored record is marked as changed even if the station also
    // stored it differently.
    if (const auto c = std::ranges::find_if(changed, isLabel); c != changed.end()) {
      SetMark(field, Mark::Changed,
              QStringLiteral("Changed since the last read; it was %1").arg(Shown(c->before)));
    } else if (const auto s = m_storedDifferently.find(label); s != m_storedDifferently.end()) {
      SetMark(field, Mark::StoredDifferently,
              QStringLiteral("The station stored %1; %2 was written")
                  .arg(Shown(s->second.after), Shown(s->second.before)));
    } else {
      SetMark(field, Mark::None, {});
    }
  }

  QAbstractButton* write = RecordWriteButton();
  // Three tooltips: none before anything is stored, a note when nothing would change, or a line
  // per changed field with its old and new value.
  if (m_stored.empty()) {
    write->setToolTip({});
  } else if (changed.empty()) {
    write->setToolTip(QStringLiteral("This Write changes no field"));
  } else {
    QStringList lines{QStringLiteral("This Write changes:")};
    for (const records::FieldDifference& d : changed) {
      lines << QStringLiteral("%1: %2 \u2192 %3")
                   .arg(FromLatin1(d.label), Shown(d.before), Shown(d.after));
    }
    write->setToolTip(lines.join(QLatin1Char('\n')));
  }
}

void RecordPage::SetMark(QWidget* field, Mark mark, const QString& why) {
  Mark& current = m_marks[field];
  // Returns early when neither the mark nor its text has changed, so typing does not repaint the
  // corner.
  if (current == mark && field->toolTip() == why) return;
  current = mark;
  QWidget*& corner = m_markWidgets[field];
  // The corner is made on the first real mark and then kept and hidden, not deleted. Orange means
  // stored differently and blue means changed.
  if (corner == nullptr && mark != Mark::None) corner = new MarkCorner(field);
  if (corner != nullptr) {
    auto* markCorner = static_cast<MarkCorner*>(corner);
    markCorner->SetColour(mark == Mark::StoredDifferently ? QColor(214, 120, 0)
                                                          : QColor(40, 110, 200));
    markCorner->setVisible(mark != Mark::None);
    // raise keeps the corner above the field's own children.
    markCorner->raise();
  }
  // Screen readers hear what the mark shows.
  field->setToolTip(why);
  field->setAccessibleDescription(why);
}

}  // namespace ql::pages
