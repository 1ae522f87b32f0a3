#pragma once
// The main window's look shared by its parts: the spacing between its rows, field colours
// and scaled fonts.

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPalette>

namespace ql::app {

// Between the window's rows and the controls in them.
inline constexpr int kWindowSpacing = 4;

inline void SetFieldColours(QLineEdit* field, const QColor& text, const QColor& background) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Base, background);
  field->setPalette(palette);
}

inline QFont ScaledFont(QFont font, double factor, QFont::Weight weight) {
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}

}  // namespace ql::app
