/*
 * Helpers shared by the record pages: Latin-1 conversion between QString and the records' 8-bit
 * text, validators that refuse text a record field cannot hold, factories that create id-tagged
 * labels, buttons, boxes and frames, and the binding of a RuleEdit and its ArrowPair to change,
 * leave and step rules. BindField connects textChanged to the change rule, focusLost to the leave
 * rule and the arrows' stepped signal to the step rule. Each writes the field only when its result
 * differs, and any such write runs the change rule again.
 */
#include "pages/field_widgets.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <memory>

#include "pages/control_id.h"
#include "records/record_text.h"

namespace ql::pages {

std::string ToLatin1(const QString& text) {
  // toLatin1 replaces each character outside Latin-1 with '?'; RecordCanHold tells beforehand
  // whether that would happen.
  return text.toLatin1().toStdString();
}

QString FromLatin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

bool IsRecordCharacter(QChar c) {
  const char16_t u = c.unicode();
  // Accepts printable ASCII 0x20 to 0x7E and 0xA0 to 0xFF; control characters, DEL and 0x80 to
  // 0x9F are refused.
  return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

// Every character printable Latin-1: what the detectors show of an 8-bit text.
class RecordTextValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // Never returns Intermediate, so a paste with one refused character is rejected whole and the
    // field keeps its text.
    return std::ranges::all_of(input, IsRecordCharacter) ? Acceptable : Invalid;
  }
};

// Decimal digits only, of a value no larger than the record's field holds. A longer or
// larger text is refused as typed, so the field never shows a number Write would refuse.
class DigitsValidator final : public QValidator {
 public:
  DigitsValidator(std::uint64_t maximum, QObject* parent)
      : QValidator(parent), m_maximum(maximum) {}
  State validate(QString& input, int&) const override {
    // Empty text is Acceptable, so the field may be cleared. Example with maximum 2147483647:
    // "2147483648" fails at its last digit; leading zeros as in "007" count as 7.
    std::uint64_t value = 0;
    for (const QChar c : input) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
      value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
      if (value > m_maximum) return Invalid;
    }
    return Acceptable;
  }

 private:
  std::uint64_t m_maximum;
};

}  // namespace

bool RecordCanHold(const QString& text) {
  // Wider than the validator: control characters below 0x20 and 0x80 to 0x9F pass here.
  return std::ranges::all_of(text, [](QChar c) { return c.unicode() <= 0xFF; });
}

std::optional<std::string> CheckRecordText(std::string_view label, const QString& text) {
  if (RecordCanHold(text)) return std::nullopt;
  std::string message(label);
  message += ": the text holds characters the record cannot hold (Latin-1 only)";
  return message;
}

void AcceptRecordTextOnly(QLineEdit* edit) {
  edit->setValidator(new RecordTextValidator(edit));
}

void AcceptDigitsUpTo(QLineEdit* edit, std::uint64_t maximum) {
  edit->setValidator(new DigitsValidator(maximum, edit));
}

bool IsLeave(Qt::FocusReason reason) {
  // Focus going to another window, a popup or the menu bar is not a leave, so opening a context
  // menu does not run the leave rule.
  switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      return true;
    case Qt::NoFocusReason:
      return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      return false;
  }
  return true;
}

RuleEdit::RuleEdit(QWidget* parent) : QLineEdit(parent) {}

void RuleEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A context menu's Paste would otherwise land on the leave rule's text ("60" + "120").
  if (IsLeave(event->reason())) emit focusLost();
}

PageFrame::PageFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void PageFrame::SetTitleEnabled(bool enabled) {
  // Skips the repaint when nothing changes.
  if (m_titleEnabled == enabled) return;
  m_titleEnabled = enabled;
  update();
}

void PageFrame::initStyleOption(QStyleOptionGroupBox* option) const {
  QGroupBox::initStyleOption(option);
  // Only the frame's title is drawn disabled; its child widgets keep their own enabled state.
  if (!m_titleEnabled) option->state &= ~QStyle::State_Enabled;
}

ArrowPair::ArrowPair(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* button : {m_up, m_down}) {
    // Holding an arrow steps repeatedly; NoFocus keeps focus in the field, so a click on an arrow
    // fires no focusLost and no leave rule.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(button);
  }
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(rules::Arrow::Up); });
  connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(rules::Arrow::Down); });
}

void ArrowPair::SetFieldName(const QString& name) {
  setAccessibleName(name);
  m_up->setAccessibleName(name + QStringLiteral(" up"));
  m_down->setAccessibleName(name + QStringLiteral(" down"));
}

QLabel* NewLabel(QWidget* parent, int id, const QString& text) {
  auto* label = new QLabel(text, parent);
  SetControlId(label, id);
  return label;
}

QPushButton* NewButton(QWidget* parent, int id, const QString& caption,
                       const QString& description) {
  auto* button = new QPushButton(caption, parent);
  // Off so Enter never presses the button as the dialog's default.
  button->setAutoDefault(false);
  SetControlId(button, id, caption.trimmed());
  if (!description.isEmpty()) button->setAccessibleDescription(description);
  return button;
}

QCheckBox* NewCheckBox(QWidget* parent, int id, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  SetControlId(box, id, caption.trimmed());
  return box;
}

PageFrame* NewPageFrame(QWidget* parent, int id, const QString& title) {
  auto* frame = new PageFrame(title, parent);
  SetControlId(frame, id);
  return frame;
}

void NameByLabel(QLabel* label, QWidget* field, int id) {
  // The buddy lets the label's mnemonic focus the field; the field takes the label's text as its
  // name.
  label->setBuddy(field);
  SetControlId(field, id, label->text());
}

ArrowPair* NewArrowPair(QWidget* parent, int id, const QString& fieldName) {
  auto* arrows = new ArrowPair(parent);
  arrows->SetFieldName(fieldName);
  SetControlId(arrows, id);
  return arrows;
}

void SetCharWidth(QWidget* field, int chars) {
  // Example: with a '0' 7 pixels wide and 13 characters, the maximum width is 7 * 13 + 16 = 107
  // pixels.
  field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
}

QString GasFieldName(std::string_view caption, std::string_view gas) {
  return FromLatin1(records::GridLabel(caption, gas));
}

FieldRules NumericFieldRules(const rules::NumericField& field, const QCheckBox* row) {
  FieldRules result;
  result.change = [field](std::string_view text) { return rules::ApplyChangeRule(field, text); };
  // Only kinds B and L get a leave rule; for other kinds leaving the field changes nothing.
  if (field.kind == rules::NumericKind::B || field.kind == rules::NumericKind::L) {
    result.leave = [field](std::string_view text) { return rules::ClampOnLeave(field, text); };
  }
  result.step = [field, row](std::string_view text, rules::Arrow arrow) {
    // With no row box the step always counts the row as checked.
    return rules::StepNumericField(field, text, arrow, row == nullptr || row->isChecked());
  };
  // The typing caps put the caret at the end on every change; the W and T rule only when
  // it filtered characters out (a rewrite).
  result.caretToEndAlways =
      field.kind != rules::NumericKind::W && field.kind != rules::NumericKind::T;
  return result;
}

namespace {

// Shows `text` unless the field shows it already; the change rule runs again on it.
void Rewrite(RuleEdit* edit, const std::string& text) {
  const QString shown = FromLatin1(text);
  if (edit->text() != shown) edit->setText(shown);
}

}  // namespace

void BindField(RuleEdit* edit, ArrowPair* arrows, FieldRules rules) {
  // One shared copy of the rules lives as long as any of the connections below that use it.
  auto shared = std::make_shared<FieldRules>(std::move(rules));
  if (shared->change) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, shared](const QString& text) {
      const std::string result = shared->change(ToLatin1(text));
      if (FromLatin1(result) != text) {
        Rewrite(edit, result);  // setText leaves the caret at the end
      } else if (shared->caretToEndAlways) {
        edit->end(false);
      }
    });
  }
  if (shared->leave) {
    QObject::connect(edit, &RuleEdit::focusLost, edit,
                     [edit, shared] { Rewrite(edit, shared->leave(ToLatin1(edit->text()))); });
  }
  if (arrows != nullptr && shared->step) {
    QObject::connect(arrows, &ArrowPair::stepped, edit, [edit, shared](rules::Arrow arrow) {
      Rewrite(edit, shared->step(ToLatin1(edit->text()), arrow));
    });
  }
  // Runs the change rule once on the text the field holds at binding time, so it already obeys the
  // rule.
  if (shared->change) Rewrite(edit, shared->change(ToLatin1(edit->text())));
}

}  // namespace ql::pages
