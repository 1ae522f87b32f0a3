/*
 * Swallows Return, Enter and Escape presses and releases that reach a widget, using an event
 * filter owned by that widget, so none of them closes a window or presses a default button. When
 * enterPresses is set, a fresh Return or Enter press first clicks the enabled push or tool button
 * focused inside the widget.
 */
#include "pages/dialog_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace ql::pages {

namespace {

// The push or tool button that has the focus inside `scope`, if any.
QAbstractButton* FocusedButton(const QWidget* scope) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || !scope->isAncestorOf(focus)) return nullptr;
  if (qobject_cast<QPushButton*>(focus) == nullptr &&
      qobject_cast<QToolButton*>(focus) == nullptr) {
    return nullptr;
  }
  return static_cast<QAbstractButton*>(focus);
}

class DialogKeyFilter final : public QObject {
 public:
  DialogKeyFilter(QWidget* scope, bool enterPresses)
      : QObject(scope), m_scope(scope), m_enterPresses(enterPresses) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          // Only a first press clicks; its release and auto-repeats are swallowed too, so holding
          // Enter clicks once.
          if (m_enterPresses && event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            if (QAbstractButton* button = FocusedButton(m_scope); button && button->isEnabled()) {
              button->click();
            }
          }
          event->accept();
          return true;
        case Qt::Key_Escape:
          event->accept();
          return true;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* m_scope;
  bool m_enterPresses;
};

}  // namespace

void SwallowDialogKeys(QWidget* scope, bool enterPressesFocusedButton) {
  // The filter is a child of scope and is deleted with it; each call adds one more filter.
  scope->installEventFilter(new DialogKeyFilter(scope, enterPressesFocusedButton));
}

}  // namespace ql::pages
