#pragma once
// The widgets of the bounded entry fields and their wiring to the pure field rules:
// a line edit that reports the user leaving it, a pair of arrows beside it (not attached to
// it), and BindField, which runs a field's change rule on every text change (typed or set
// by the program), its leave rule when the user leaves the field, and its step rule on an
// arrow. Also the input limits of the fields that hold record text or a record number, and
// the small builders the pages make their controls with.

#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rules/field_rules.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStyleOptionGroupBox;
class QToolButton;

namespace ql::pages {

// Texts are 8-bit (Latin-1) strings in the core.
std::string ToLatin1(const QString& text);
QString FromLatin1(std::string_view text);

// true when every character of `text` is one the 8-bit record holds as it is shown
// (Latin-1); false when storing it would replace one with '?'.
bool RecordCanHold(const QString& text);
// The refusal of a Write for a field whose text the record cannot hold, naming the field by
// its label; nothing when it can.
std::optional<std::string> CheckRecordText(std::string_view label, const QString& text);
// Limits typing to the printable characters the record holds (Latin-1 without control
// characters), pasted text included.
void AcceptRecordTextOnly(QLineEdit* edit);
// Limits typing to decimal digits whose value is at most `maximum`, pasted text included.
void AcceptDigitsUpTo(QLineEdit* edit, std::uint64_t maximum);

// Whether losing the focus for `reason` is the user leaving the field: Tab, Backtab, a
// click elsewhere, a shortcut or the program moving the focus. A context menu, a message
// box or another window taking the focus is not: the user comes back to the field.
bool IsLeave(Qt::FocusReason reason);

class RuleEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit RuleEdit(QWidget* parent = nullptr);

 signals:
  // The user left the field (IsLeave).
  void focusLost();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// A page's group box. Disabling a QGroupBox disables everything inside it, also the
// controls a page leaves alone when it is disabled (a read-only serial number, a firmware
// label and progress bar); so a page greys only the frame's title, and each control inside
// follows its own rule.
class PageFrame : public QGroupBox {
  Q_OBJECT
 public:
  explicit PageFrame(const QString& title, QWidget* parent = nullptr);
  void SetTitleEnabled(bool enabled);
  bool TitleEnabled() const { return m_titleEnabled; }

 protected:
  void initStyleOption(QStyleOptionGroupBox* option) const override;

 private:
  bool m_titleEnabled = true;
};

// Up and down arrows for a field, reporting which one was pressed (auto-repeating).
class ArrowPair : public QWidget {
  Q_OBJECT
 public:
  explicit ArrowPair(QWidget* parent = nullptr);
  // Names the pair and its two buttons after the field ("<name> up", "<name> down").
  void SetFieldName(const QString& name);
  QToolButton* UpButton() const { return m_up; }
  QToolButton* DownButton() const { return m_down; }

 signals:
  void stepped(ql::rules::Arrow arrow);

 private:
  QToolButton* m_up;
  QToolButton* m_down;
};

struct FieldRules {
  // Each may be empty. A rule returns the text the field must show.
  std::function<std::string(std::string_view)> change;
  std::function<std::string(std::string_view)> leave;
  std::function<std::string(std::string_view, rules::Arrow)> step;
  // Put the caret at the end after every change rule, not only after a rewrite.
  bool caretToEndAlways = false;
};

// ---- builders: each gives the control its id and, if interactive, its accessible name ----
QLabel* NewLabel(QWidget* parent, int id, const QString& text);
// Enter never presses it (the page swallows Enter); named by the caption's words. An empty
// description sets none.
QPushButton* NewButton(QWidget* parent, int id, const QString& caption,
                       const QString& description = {});
// Named by the caption's words (captions start with a blank).
QCheckBox* NewCheckBox(QWidget* parent, int id, const QString& caption);
PageFrame* NewPageFrame(QWidget* parent, int id, const QString& title);
// `field` takes the label's text as its name and becomes the label's buddy.
void NameByLabel(QLabel* label, QWidget* field, int id);
// The arrows of a field, named after it.
ArrowPair* NewArrowPair(QWidget* parent, int id, const QString& fieldName);
// A field's width from the number of characters it shows, so it scales with the font.
void SetCharWidth(QWidget* field, int chars);
// The label the record text table gives a grid field: one name for screen readers, change
// marks and the command-line tool.
QString GasFieldName(std::string_view caption, std::string_view gas);

// The rules of a numeric field of the detector pages. `row`: the check box that enables
// the field's row (the arrows act only while it is checked), or null.
FieldRules NumericFieldRules(const rules::NumericField& field, const QCheckBox* row);

// Wires `edit` (and `arrows`, may be null) to `rules`. The rules run at once on the
// field's current text.
void BindField(RuleEdit* edit, ArrowPair* arrows, FieldRules rules);

}  // namespace ql::pages
