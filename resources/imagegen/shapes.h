#ifndef IMAGEGEN_SHAPES_H
#define IMAGEGEN_SHAPES_H

#include <QColor>
#include <QPainter>
#include <QRectF>

// Drawing pieces shared by the pictures of the client. Every function draws
// into the given rectangle, so one design serves every size.
namespace Shapes {

// The colours of the product: one blue for the brand, one green for
// "go", one amber for "queued", one red for "stop".
extern const QColor kBrand;
extern const QColor kBrandDark;
extern const QColor kGo;
extern const QColor kAmber;
extern const QColor kStop;

QColor shade(const QColor& c, int percent);

void folder(QPainter& p, const QRectF& r, const QColor& base);
void cloud(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge);

// Emblems, drawn inside a round badge or plain.
enum class Emblem {
    None, Up, Down, Both, Star, StarPlus, People, Camera, Film, Note, Photo, Cloud, Clock
};
void emblem(QPainter& p, const QRectF& r, Emblem e, const QColor& color);
void badge(QPainter& p, const QRectF& r, Emblem e, const QColor& ring);

void play(QPainter& p, const QRectF& r, const QColor& color);
void pause(QPainter& p, const QRectF& r, const QColor& color);
void stopSquare(QPainter& p, const QRectF& r, const QColor& color);
void check(QPainter& p, const QRectF& r, const QColor& color, qreal width);
void plus(QPainter& p, const QRectF& r, const QColor& color, qreal width);
void cross(QPainter& p, const QRectF& r, const QColor& color, qreal width);
void gear(QPainter& p, const QRectF& r, const QColor& color);
void shareNodes(QPainter& p, const QRectF& r, const QColor& color);
void arrowHead(QPainter& p, const QRectF& r, int direction, const QColor& color);
void syncArrows(QPainter& p, const QRectF& r, const QColor& color, qreal width);
void person(QPainter& p, const QRectF& r, const QColor& color);

// A rounded, vertically shaded plate: buttons and badges.
void plate(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom,
           const QColor& border, qreal radius);
void text(QPainter& p, const QRectF& r, const QString& s, int pixelSize, bool bold,
          const QColor& color, int flags = Qt::AlignCenter);

} // namespace Shapes

#endif // IMAGEGEN_SHAPES_H
