#include "ui/clickable_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace cenlu {

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent, bool handCursor)
    : QLabel(text, parent) {
  if (handCursor) setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit pressed();
  QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), picture_(picture) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

QSize PictureButton::sizeHint() const { return picture_.deviceIndependentSize().toSize(); }

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!isEnabled())
    painter.setOpacity(0.4);
  else if (isDown())
    painter.setOpacity(0.75);
  painter.drawPixmap(rect(), picture_);
  if (hovered_ && isEnabled()) {
    painter.setOpacity(0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect(), 4, 4);
  }
}

void PictureButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace cenlu
