/*
 * Paints the program's small fixed pictures with QPainter on pixmaps that start fully transparent,
 * so whatever lies behind a picture shows through wherever nothing was painted. Each public
 * function works alone: it takes a new pixmap from Blank, draws in absolute pixel coordinates and
 * returns the result. Nothing is cached, so every call paints again. Pixmaps need a running
 * QGuiApplication, so none of these may be called during static initialisation.
 */
#include "ui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace cenlu {

namespace {

// The settings window repeats this colour as QColor(214, 44, 96) and as #d62c60 in its style
// sheet, so a new brand colour has to be changed there too.
const QColor kBrand(214, 44, 96);
const QColor kBrandDark(150, 20, 66);

QPixmap Blank(int width, int height) {
  QPixmap picture(width, height);
  // A new QPixmap holds undefined pixels; without this fill, the corners around the rounded shapes
  // would show garbage.
  picture.fill(Qt::transparent);
  return picture;
}

}  // namespace

QPixmap LogoPicture() {
  QPixmap picture = Blank(112, 70);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, 70);
  fill.setColorAt(0, QColor(255, 255, 255));
  fill.setColorAt(1, QColor(255, 222, 232));
  p.setBrush(fill);
  p.setPen(QPen(kBrandDark, 2));
  // The 2 pixel pen is centred on the outline, so an inset of 1 keeps it inside the picture: the
  // right edge at 111 is painted from 110 to 112.
  p.drawRoundedRect(QRectF(1, 1, 110, 68), 12, 12);

  // An egret standing in water: body, neck and beak in one stroke.
  QPainterPath bird;
  bird.moveTo(14, 50);
  bird.cubicTo(20, 34, 34, 34, 38, 42);
  bird.cubicTo(40, 30, 36, 22, 30, 16);
  bird.lineTo(40, 12);
  p.setPen(QPen(kBrand, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // drawPath fills even an open path, so the gradient brush has to go or it would colour the area
  // under the bird's curve.
  p.setBrush(Qt::NoBrush);
  p.drawPath(bird);
  p.drawLine(QPointF(26, 50), QPointF(24, 60));
  p.drawLine(QPointF(30, 50), QPointF(32, 60));
  p.setPen(QPen(QColor(90, 160, 220), 2));
  p.drawLine(QPointF(10, 62), QPointF(46, 62));

  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(24);
  font.setBold(true);
  p.setFont(font);
  p.setPen(kBrandDark);
  p.drawText(QRectF(46, 8, 62, 34), Qt::AlignCenter, QStringLiteral("岑鹭"));
  font.setPixelSize(11);
  font.setBold(false);
  // The painter keeps its own copy of the font, so the new size and weight count only after
  // setting it again.
  p.setFont(font);
  p.setPen(kBrand);
  p.drawText(QRectF(46, 40, 62, 22), Qt::AlignCenter, QStringLiteral("CENLU"));
  return picture;
}

QPixmap MinimisePicture() {
  QPixmap picture = Blank(28, 28);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 18), QPointF(20, 18));
  return picture;
}

QPixmap ClosePicture() {
  QPixmap picture = Blank(28, 28);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(20, 20));
  p.drawLine(QPointF(20, 8), QPointF(8, 20));
  return picture;
}

QPixmap MessagePicture() {
  QPixmap picture = Blank(16, 16);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(1, 2, 14, 9), 3, 3);
  bubble.moveTo(4, 10);
  bubble.lineTo(4, 15);
  bubble.lineTo(8, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(kBrand);
  // The tail starts at y = 10, inside the bubble that ends at 11. Merging the two outlines first
  // keeps the overlap filled; the default odd-even rule would leave a hole there.
  p.drawPath(bubble.simplified());
  p.setBrush(Qt::white);
  for (int x : {5, 8, 11}) p.drawEllipse(QPointF(x, 6.5), 1, 1);
  return picture;
}

QPixmap HomePagePicture() {
  QPixmap picture = Blank(64, 64);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBrand);
  p.drawEllipse(QRectF(2, 2, 60, 60));
  QPainterPath house;
  house.moveTo(32, 14);
  house.lineTo(50, 30);
  house.lineTo(45, 30);
  house.lineTo(45, 48);
  house.lineTo(19, 48);
  house.lineTo(19, 30);
  house.lineTo(14, 30);
  house.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(house);
  p.setBrush(kBrand);
  // The door takes the disc's colour and ends at y = 48 like the house, so it looks cut out of the
  // white shape.
  p.drawRect(QRectF(28, 36, 8, 12));
  return picture;
}

QPixmap DownloadPagePicture() {
  QPixmap picture = Blank(64, 64);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 150, 120));
  p.drawEllipse(QRectF(2, 2, 60, 60));
  p.setBrush(Qt::white);
  QPainterPath arrow;
  arrow.moveTo(28, 13);
  arrow.lineTo(36, 13);
  arrow.lineTo(36, 30);
  arrow.lineTo(44, 30);
  arrow.lineTo(32, 42);
  arrow.lineTo(20, 30);
  arrow.lineTo(28, 30);
  arrow.closeSubpath();
  p.drawPath(arrow);
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The 4 pixel line at y = 49 begins at 47, which leaves a gap of 5 below the arrow's tip at 42.
  p.drawPolyline(QPolygonF({QPointF(17, 40), QPointF(17, 49), QPointF(47, 49), QPointF(47, 40)}));
  return picture;
}

QPixmap SmallClosePicture() {
  QPixmap picture = Blank(20, 20);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 200));
  p.drawEllipse(QRectF(1, 1, 18, 18));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
  p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
  return picture;
}

}  // namespace cenlu
