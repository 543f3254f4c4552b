#pragma once
// Controls are made with their product names as object names, so tests and the stylesheet
// find them by the names the product has always used.

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace cenlu {

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

// A label that shows its text as it stands, never as markup.
inline QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect where) {
  auto* label = Named(new QLabel(text, parent), name);
  label->setGeometry(where);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace cenlu
