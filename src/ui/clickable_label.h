#pragma once
#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

namespace cenlu {

// A label that reacts like a link: pressed on the left button, and double-clicked. Given the
// focus (its window decides whether Tab stops there), Enter or Space presses it.
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickableLabel(const QString& text, QWidget* parent = nullptr, bool handCursor = true);

 signals:
  void pressed();
  void doubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// A button drawn from a picture, brighter while the mouse is over it. Given the focus, Space
// or Enter clicks it.
class PictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  PictureButton(const QPixmap& picture, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap picture_;
  bool hovered_ = false;
};

}  // namespace cenlu
