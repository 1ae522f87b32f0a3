#pragma once
// Enter and Escape never close a window nor press a default button: an Enter typed in a
// field must not send anything to a station, and Escape must not drop a page in the middle
// of its work. Where asked, Enter on a focused button presses that button, as Space does.
//
// GUI thread only.

class QWidget;

namespace ql::pages {

// Takes every Enter, Return and Escape key event that reaches `scope` (from itself or from
// a child that left it unhandled). With `enterPressesFocusedButton`, Enter or Return left
// unhandled by a focused, enabled push or tool button inside `scope` clicks it.
void SwallowDialogKeys(QWidget* scope, bool enterPressesFocusedButton = false);

}  // namespace ql::pages
