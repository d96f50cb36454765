/*
 * Paints the basic shapes that pictures are put together from, each placed by fractions of the
 * rectangle it is given. Composite shapes call simpler ones: badge paints a disc and hands over to
 * emblem, which picks a drawing by its enum value and may use star, plus, person, cloud or
 * verticalArrow, and all arrows end in arrowHead. The painter is the only state shared between
 * calls; a function that changes its pen, brush, font or hints saves it first and restores it
 * after. Later calls paint over earlier ones, so call order is stacking order. Strokes scaled from
 * the size have a floor of 1 or 1.2 pixels, which keeps them visible in small pictures.
 */
#include "shapes.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

namespace Shapes {

// The extern declarations in shapes.h give these constants external linkage. Without that include,
// const at namespace scope would make them private to this source file and other users would fail
// to link.
const QColor kBrand(40, 118, 204);
const QColor kBrandDark(22, 72, 140);
const QColor kGo(46, 170, 64);
const QColor kAmber(235, 160, 30);
const QColor kStop(210, 50, 45);

// Percent is the brightness to keep: 100 leaves the colour alone, 135 brightens it, 80 darkens it.
// QColor::darker takes the inverse factor, so 80 becomes 10000 / 80 = 125, which divides the
// brightness by 1.25. The qMax keeps zero or a negative percent from dividing by zero or turning
// the factor negative.
QColor shade(const QColor& c, int percent)
{
    return percent >= 100 ? c.lighter(percent) : c.darker(10000 / qMax(1, percent));
}

// Two layers make the folder: a dark back panel with the tab, then a lighter front panel that
// leaves a strip of the back showing. In a 100 by 100 rectangle the body spans 4 to 96 across and
// 16 to 88 down, the tab rises to 10 and the front starts at 30.
void folder(QPainter& p, const QRectF& r, const QColor& base)
{
    const qreal w = r.width();
    const qreal h = r.height();
    const qreal pen = qMax<qreal>(1.0, w / 40.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Back panel with its tab.
    QPainterPath back;
    const QRectF body(r.left() + w * 0.04, r.top() + h * 0.16, w * 0.92, h * 0.72);
    back.moveTo(body.left(), body.top() + h * 0.06);
    back.lineTo(body.left(), body.top() - h * 0.02);
    back.quadTo(body.left(), body.top() - h * 0.06, body.left() + w * 0.04, body.top() - h * 0.06);
    back.lineTo(body.left() + w * 0.30, body.top() - h * 0.06);
    // The tab ends in a slope, from 30% to 38% of the width past the body's left edge, down to the
    // lower top edge of the panel.
    back.lineTo(body.left() + w * 0.38, body.top() + h * 0.02);
    back.lineTo(body.right() - w * 0.03, body.top() + h * 0.02);
    back.quadTo(body.right(), body.top() + h * 0.02, body.right(), body.top() + h * 0.06);
    back.lineTo(body.right(), body.bottom());
    back.lineTo(body.left(), body.bottom());
    back.closeSubpath();
    // This pen stays set for the front panel too, so both panels share one outline colour; only
    // the brush changes between them.
    p.setPen(QPen(shade(base, 60), pen));
    p.setBrush(shade(base, 80));
    p.drawPath(back);
    // Front panel, a little lower, lit from above.
    const QRectF front(body.left(), body.top() + h * 0.14, body.width(), body.height() - h * 0.14);
    QLinearGradient g(front.topLeft(), front.bottomLeft());
    g.setColorAt(0, shade(base, 135));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.drawRoundedRect(front, w * 0.05, w * 0.05);
    p.restore();
}

// An edge colour with alpha 0 means no outline at all, which is how the plain cloud emblem asks
// for a flat shape.
void cloud(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width();
    const qreal h = r.height();
    // One outline around four overlapping puffs.
    QPainterPath path;
    const QRectF puffs[] = {
        QRectF(r.left() + w * 0.05, r.top() + h * 0.42, w * 0.36, h * 0.50),
        QRectF(r.left() + w * 0.25, r.top() + h * 0.12, w * 0.46, h * 0.66),
        QRectF(r.left() + w * 0.56, r.top() + h * 0.36, w * 0.39, h * 0.56),
    };
    for (const QRectF& puff : puffs) {
        QPainterPath e;
        e.addEllipse(puff);
        // The pieces are merged into one path before painting. Drawn one by one, an outline would
        // show every inner edge where they overlap.
        path = path.united(e);
    }
    // The middle puff ends at 78% of the height and the outer two at 92%. This rounded bar, from
    // 60% to 92%, fills the gap beneath the middle one and gives the cloud a flat bottom.
    QPainterPath base;
    base.addRoundedRect(QRectF(r.left() + w * 0.2, r.top() + h * 0.6, w * 0.6, h * 0.32), h * 0.1, h * 0.1);
    path = path.united(base);
    p.setPen(edge.alpha() == 0 ? Qt::NoPen : QPen(edge, qMax<qreal>(1.0, w / 32.0)));
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

// The triangle fills the whole rectangle, its tip in the middle of the side it points to. Any
// direction other than 0, 1 or 2 points right.
void arrowHead(QPainter& p, const QRectF& r, int direction, const QColor& color)
{
    // direction: 0 up, 1 down, 2 left, 3 right
    QPolygonF tri;
    switch (direction) {
    case 0: tri << QPointF(r.center().x(), r.top()) << r.bottomRight() << r.bottomLeft(); break;
    case 1: tri << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom()); break;
    case 2: tri << QPointF(r.left(), r.center().y()) << r.topRight() << r.bottomRight(); break;
    default: tri << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft(); break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tri);
    p.restore();
}

// The head takes the half of the height at the pointing end, and the shaft the other half at 34%
// of the width.
static void verticalArrow(QPainter& p, const QRectF& r, bool up, const QColor& color)
{
    const qreal w = r.width();
    const QRectF head(r.left(), up ? r.top() : r.bottom() - r.height() * 0.5, w, r.height() * 0.5);
    arrowHead(p, head, up ? 0 : 1, color);
    // The shaft reaches half a pixel into the head, so that no faint seam shows between the
    // smoothed triangle and the rectangle.
    const QRectF shaft(r.center().x() - w * 0.17, up ? head.bottom() - 0.5 : r.top(),
                       w * 0.34, r.height() * 0.5 + 0.5);
    p.fillRect(shaft, color);
}

// Ten points alternate between the outer radius and 45% of it, 36 degrees apart, starting at the
// top and going clockwise because y grows downwards.
void star(QPainter& p, const QRectF& r, const QColor& color)
{
    QPolygonF poly;
    const QPointF c = r.center();
    const qreal outer = qMin(r.width(), r.height()) / 2.0;
    for (int i = 0; i < 10; ++i) {
        const qreal rad = (i % 2 == 0) ? outer : outer * 0.45;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        // The lower tips reach only about 81% of the radius below the centre, so the star is moved
        // down by 8% to sit evenly. With a radius of 10 the top tip is then 0.8 from the upper
        // edge and the lower tips about 1.1 from the bottom one.
        poly << QPointF(c.x() + rad * qCos(a), c.y() + rad * qSin(a) + outer * 0.08);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(poly);
    p.restore();
}

void plus(QPainter& p, const QRectF& r, const QColor& color, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Flat caps end the bars exactly on the rectangle's sides; another cap would lengthen them by
    // half the pen width.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.restore();
}

void cross(QPainter& p, const QRectF& r, const QColor& color, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps add half the pen width beyond each corner, so leave that much room around the
    // rectangle.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.restore();
}

void check(QPainter& p, const QRectF& r, const QColor& color, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The round join softens the elbow of the tick, which a default join would cut off square.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF tick;
    tick << QPointF(r.left() + r.width() * 0.08, r.top() + r.height() * 0.55)
         << QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.85)
         << QPointF(r.left() + r.width() * 0.92, r.top() + r.height() * 0.18);
    p.drawPolyline(tick);
    p.restore();
}

void person(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal w = r.width();
    const qreal h = r.height();
    p.drawEllipse(QRectF(r.left() + w * 0.3, r.top(), w * 0.4, h * 0.42));
    // Only the upper half of this ellipse is drawn, as the shoulders. Its box runs from 48% to
    // 148% of the height, so the flat cut lies at 98%, still inside the rectangle. Qt counts these
    // angles in sixteenths of a degree, hence the 16.
    p.drawChord(QRectF(r.left() + w * 0.05, r.top() + h * 0.48, w * 0.9, h * 1.0), 0, 180 * 16);
    p.restore();
}

void gear(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const qreal outer = qMin(r.width(), r.height()) / 2.0;
    QPainterPath path;
    // With the odd-even rule the inner circle becomes a real hole that shows whatever lies behind
    // the gear. Under the winding rule it could be filled in.
    path.setFillRule(Qt::OddEvenFill);
    QPolygonF teeth;
    for (int i = 0; i < 32; ++i) {
        const qreal a = i * 2 * M_PI / 32;
        // Points go in pairs: 0 and 1 on the outer radius, 2 and 3 on 72% of it, and so on. The 32
        // points thus give eight teeth with sloping sides.
        const qreal rad = ((i / 2) % 2 == 0) ? outer : outer * 0.72;
        teeth << QPointF(c.x() + rad * qCos(a + M_PI / 32), c.y() + rad * qSin(a + M_PI / 32));
    }
    path.addPolygon(teeth);
    path.closeSubpath();
    path.addEllipse(c, outer * 0.3, outer * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void shareNodes(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    const qreal dot = s * 0.30;
    // Dot centres are set in by the dot's radius, which keeps the dots within the rectangle. The
    // lines are drawn first, so the dots cover their ends.
    const QPointF a(r.left() + dot / 2, r.center().y());
    const QPointF b(r.right() - dot / 2, r.top() + dot / 2);
    const QPointF c(r.right() - dot / 2, r.bottom() - dot / 2);
    p.setPen(QPen(color, qMax<qreal>(1.2, s / 10.0)));
    p.drawLine(a, b);
    p.drawLine(a, c);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QPointF& pt : {a, b, c})
        p.drawEllipse(pt, dot / 2, dot / 2);
    p.restore();
}

void syncArrows(QPainter& p, const QRectF& r, const QColor& color, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // The ring is set in by a full pen width, because a stroke is centred on its path and the
    // heads are wider than it.
    const QRectF ring = r.adjusted(width, width, -width, -width);
    // Arcs run anticlockwise from three o'clock in sixteenths of a degree: this one from 30 to 160
    // degrees, the next from 210 to 340, leaving two gaps of 50 degrees.
    p.drawArc(ring, 30 * 16, 130 * 16);
    p.drawArc(ring, 210 * 16, 130 * 16);
    const qreal hs = width * 2.2;
    // Heads at the end of each arc, pointing along the turn.
    const QPointF endA(ring.center().x() + ring.width() / 2 * qCos(qDegreesToRadians(160.0)),
                       ring.center().y() - ring.height() / 2 * qSin(qDegreesToRadians(160.0)));
    const QPointF endB(ring.center().x() + ring.width() / 2 * qCos(qDegreesToRadians(340.0)),
                       ring.center().y() - ring.height() / 2 * qSin(qDegreesToRadians(340.0)));
    // An anticlockwise turn runs down on the left side and up on the right, hence direction 1 here
    // and 0 for the other head.
    arrowHead(p, QRectF(endA.x() - hs, endA.y() - hs / 2, hs * 2, hs * 1.4), 1, color);
    arrowHead(p, QRectF(endB.x() - hs, endB.y() - hs, hs * 2, hs * 1.4), 0, color);
    p.restore();
}

void play(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal s = qMin(r.width(), r.height());
    // The box sits a little right of centre, since a triangle's weight lies towards its base. For
    // a side of 50 it reaches 18 to the left and 22 to the right.
    const QRectF sq(r.center().x() - s * 0.36, r.center().y() - s * 0.42, s * 0.8, s * 0.84);
    arrowHead(p, sq, 3, color);
}

void pause(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal s = qMin(r.width(), r.height());
    const qreal bw = s * 0.26;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The bars mirror each other about the centre: from -0.36 to -0.10 and from 0.10 to 0.36 of
    // the shorter side.
    p.drawRoundedRect(QRectF(r.center().x() - s * 0.36, r.center().y() - s * 0.4, bw, s * 0.8), bw / 5, bw / 5);
    p.drawRoundedRect(QRectF(r.center().x() + s * 0.10, r.center().y() - s * 0.4, bw, s * 0.8), bw / 5, bw / 5);
    p.restore();
}

void stopSquare(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal s = qMin(r.width(), r.height()) * 0.72;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), s / 8, s / 8);
    p.restore();
}

void emblem(QPainter& p, const QRectF& r, Emblem e, const QColor& color)
{
    const qreal w = r.width();
    const qreal h = r.height();
    // There is no default case, so a new Emblem value draws nothing until it gets a case here.
    // None draws nothing on purpose and leaves a badge as a bare disc.
    switch (e) {
    case Emblem::None:
        break;
    case Emblem::Up:
        verticalArrow(p, r.adjusted(w * 0.2, 0, -w * 0.2, 0), true, color);
        break;
    case Emblem::Down:
        verticalArrow(p, r.adjusted(w * 0.2, 0, -w * 0.2, 0), false, color);
        break;
    case Emblem::Both:
        verticalArrow(p, QRectF(r.left(), r.top(), w * 0.48, h), true, color);
        verticalArrow(p, QRectF(r.left() + w * 0.52, r.top(), w * 0.48, h), false, color);
        break;
    case Emblem::Star:
        star(p, r, color);
        break;
    case Emblem::StarPlus:
        star(p, QRectF(r.left(), r.top() + h * 0.15, w * 0.75, h * 0.75), color);
        plus(p, QRectF(r.left() + w * 0.62, r.top(), w * 0.38, h * 0.38), color, qMax<qreal>(1.2, w * 0.12));
        break;
    case Emblem::People:
        // The darker person comes first, so the brighter one stands in front of it where they
        // overlap.
        person(p, QRectF(r.left(), r.top() + h * 0.15, w * 0.55, h * 0.75), shade(color, 80));
        person(p, QRectF(r.left() + w * 0.40, r.top(), w * 0.6, h * 0.8), color);
        break;
    case Emblem::Camera: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w, h * 0.65), w * 0.12, w * 0.12);
        p.drawRect(QRectF(r.left() + w * 0.32, r.top() + h * 0.1, w * 0.36, h * 0.2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.57), w * 0.22, w * 0.22);
        p.setBrush(color);
        p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.57), w * 0.12, w * 0.12);
        p.restore();
        break;
    }
    case Emblem::Film: {
        p.save();
        p.fillRect(QRectF(r.left(), r.top() + h * 0.1, w, h * 0.8), color);
        const qreal hole = w / 9;
        for (int i = 0; i < 4; ++i) {
            // Holes are a ninth of the width and repeat every 2.2 holes. For a width of 90 they
            // are 10 wide and start at 6, 28, 50 and 72.
            const qreal x = r.left() + hole * (0.6 + i * 2.2);
            p.fillRect(QRectF(x, r.top() + h * 0.16, hole, hole), Qt::white);
            p.fillRect(QRectF(x, r.bottom() - h * 0.16 - hole, hole, hole), Qt::white);
        }
        p.restore();
        break;
    }
    case Emblem::Note: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(r.left() + w * 0.05, r.top() + h * 0.66, w * 0.34, h * 0.28));
        p.drawEllipse(QRectF(r.left() + w * 0.58, r.top() + h * 0.56, w * 0.34, h * 0.28));
        // Each stem's right edge lines up with the right edge of its note head, at 39% and 92% of
        // the width, and the slanted beam joins their tops.
        p.drawRect(QRectF(r.left() + w * 0.29, r.top() + h * 0.12, w * 0.1, h * 0.7));
        p.drawRect(QRectF(r.left() + w * 0.82, r.top() + h * 0.02, w * 0.1, h * 0.7));
        QPolygonF beam;
        beam << QPointF(r.left() + w * 0.29, r.top() + h * 0.12) << QPointF(r.left() + w * 0.92, r.top())
             << QPointF(r.left() + w * 0.92, r.top() + h * 0.2) << QPointF(r.left() + w * 0.29, r.top() + h * 0.32);
        p.drawPolygon(beam);
        p.restore();
        break;
    }
    case Emblem::Photo: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, qMax<qreal>(1.0, w / 12)));
        p.setBrush(Qt::white);
        const QRectF frame(r.left(), r.top() + h * 0.12, w, h * 0.76);
        p.drawRect(frame);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF hills;
        hills << QPointF(frame.left(), frame.bottom()) << QPointF(frame.left() + w * 0.35, frame.top() + h * 0.3)
              << QPointF(frame.left() + w * 0.55, frame.top() + h * 0.5) << QPointF(frame.left() + w * 0.72, frame.top() + h * 0.36)
              << QPointF(frame.right(), frame.bottom());
        p.drawPolygon(hills);
        // The sun keeps this amber whatever colour the emblem is given.
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(frame.left() + w * 0.75, frame.top() + h * 0.2), w * 0.09, w * 0.09);
        p.restore();
        break;
    }
    case Emblem::Cloud:
        // Fully transparent black serves as the edge, which cloud takes as no outline.
        cloud(p, r, color, QColor(0, 0, 0, 0));
        break;
    case Emblem::Clock: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, qMax<qreal>(1.2, w / 9)));
        p.setBrush(Qt::white);
        p.drawEllipse(r.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
        p.drawLine(r.center(), QPointF(r.center().x(), r.top() + h * 0.25));
        p.drawLine(r.center(), QPointF(r.right() - w * 0.28, r.center().y()));
        p.restore();
        break;
    }
    }
}

// The ring colour fills the disc, while the outline is white and lies half outside the rectangle.
// Insets on all four sides come from the width, so pass a square: at 24 wide the emblem gets the
// middle 12.48.
void badge(QPainter& p, const QRectF& r, Emblem e, const QColor& ring)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, qMax<qreal>(1.0, r.width() / 12)));
    p.setBrush(ring);
    p.drawEllipse(r);
    p.restore();
    const qreal in = r.width() * 0.24;
    emblem(p, r.adjusted(in, in, -in, -in), e, Qt::white);
}

void plate(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom,
           const QColor& border, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(border, 1));
    // Moving in by half a pixel puts the one-pixel border on whole pixels inside the rectangle; on
    // the edge itself it would blur over two rows and lose its outer half.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void text(QPainter& p, const QRectF& r, const QString& s, int pixelSize, bool bold,
          const QColor& color, int flags)
{
    p.save();
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the text in proportion to the picture whatever
    // resolution the image reports.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, flags, s);
    p.restore();
}

} // namespace Shapes
