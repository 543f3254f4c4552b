#include "ui/clickable_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace cenlu {

namespace {

bool IsActivationKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space;
}

// The style's focus frame: neither control draws one of its own, and a focus that cannot be
// seen looks like a Tab key that stopped working.
void PaintFocusFrame(QWidget* widget) {
  if (!widget->hasFocus()) return;
  QPainter painter(widget);
  QStyleOptionFocusRect option;
  option.initFrom(widget);
  option.rect = widget->rect();
  widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

}  // namespace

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

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
  if (IsActivationKey(event) && !event->isAutoRepeat()) {
    emit pressed();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  PaintFocusFrame(this);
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
  painter.end();
  PaintFocusFrame(this);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  // Space is the button's own key; Enter clicks too, as it does a focused push button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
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
