#include "catalogue.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "shapes.h"

using namespace Shapes;

namespace {

const QString R = QStringLiteral(":/resources/");
const QString I = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
const QString W = QStringLiteral(":/quorvel/resources/Icons for Quorvel/wizard/");
const QString S16 = QStringLiteral(":/resources/icons/16x16/");

using Paint = std::function<void(QPainter&, const QRectF&)>;

// Wraps a painter function: opens the painter on the image and hands it the
// image's whole rectangle.
std::function<void(QImage&)> with(const Paint& paint)
{
    return [paint](QImage& image) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint(p, QRectF(0, 0, image.width(), image.height()));
    };
}

// ---- Slices of the progress bars and the bar chart: exact pixels ----

// A vertical run of colours from top to bottom, the same in every column
// but the given end columns, which take the edge colour.
std::function<void(QImage&)> column(const QList<QColor>& rows, int edgeColumns = 0,
                                    const QColor& edge = QColor())
{
    return [rows, edgeColumns, edge](QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = rows.at(qMin(y, rows.size() - 1));
            for (int x = 0; x < image.width(); ++x) {
                const bool atEdge = edgeColumns > 0 && x >= image.width() - edgeColumns;
                image.setPixelColor(x, y, atEdge && y > 0 && y < image.height() - 1 ? edge : c);
            }
        }
    };
}

QList<QColor> gradientRows(int height, const QColor& border, const QColor& top, const QColor& bottom,
                           bool borders)
{
    QList<QColor> rows;
    for (int y = 0; y < height; ++y) {
        if (borders && (y == 0 || y == height - 1)) {
            rows << border;
            continue;
        }
        const qreal t = height > 1 ? qreal(y) / (height - 1) : 0;
        rows << QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                                 top.greenF() + (bottom.greenF() - top.greenF()) * t,
                                 top.blueF() + (bottom.blueF() - top.blueF()) * t);
    }
    return rows;
}

// The frame of a bar: a mid-grey trough with a darker border, dark enough
// that the bar's white text stays legible where no fill lies under it.
std::function<void(QImage&)> trough(int height, int edgeColumns)
{
    const QList<QColor> rows = gradientRows(height, QColor(96, 96, 96), QColor(128, 128, 128),
                                            QColor(170, 170, 170), true);
    return column(rows, edgeColumns, QColor(96, 96, 96));
}

// A fill of a bar: lit at the top, deeper at the bottom; the end slice is
// one shade darker so the fill has a visible edge.
std::function<void(QImage&)> fill(int height, const QColor& c, bool end)
{
    const QColor base = end ? c.darker(125) : c;
    return column(gradientRows(height, base, base.lighter(135), base.darker(112), false));
}

// One bar of the chart (24 x 1): dark edges, a highlight after the left
// edge, a shade before the right one, the colour in between.
std::function<void(QImage&)> chartBar(const QColor& c)
{
    return [c](QImage& image) {
        for (int x = 0; x < image.width(); ++x) {
            QColor px = c;
            if (x == 0 || x == image.width() - 1)
                px = c.darker(160);
            else if (x == 1)
                px = c.lighter(130);
            else if (x == image.width() - 2)
                px = c.darker(120);
            image.setPixelColor(x, 0, px);
        }
    };
}

// The two-row cap over a bar of the chart, darker at both ends of each row.
std::function<void(QImage&)> chartCap(const QColor& upper, const QColor& lower)
{
    return [upper, lower](QImage& image) {
        for (int y = 0; y < 2; ++y) {
            const QColor c = y == 0 ? upper : lower;
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, (x == 0 || x == image.width() - 1) ? c.darker(140) : c);
        }
    };
}

// ---- Folder icons ----

const QColor kFolderBlue(92, 160, 225);
const QColor kFolderShare(238, 186, 60);
const QColor kFolderOffer(200, 200, 200);
const QColor kFolderRed(214, 72, 60);

enum class Dir { None, Up, Down, Both };

QColor dirColor(Dir d)
{
    switch (d) {
    case Dir::Up: return kGo;
    case Dir::Down: return kBrandDark;
    case Dir::Both: return QColor(120, 70, 180);
    case Dir::None: break;
    }
    return QColor();
}

Emblem dirEmblem(Dir d)
{
    switch (d) {
    case Dir::Up: return Emblem::Up;
    case Dir::Down: return Emblem::Down;
    case Dir::Both: return Emblem::Both;
    case Dir::None: break;
    }
    return Emblem::None;
}

// A folder with an emblem on its front and, optionally, a direction badge
// in the lower right corner: the direction tells upload, download or both.
Paint folderIcon(const QColor& base, Emblem front, const QColor& emblemColor, Dir dir = Dir::None)
{
    return [=](QPainter& p, const QRectF& r) {
        folder(p, r, base);
        const qreal w = r.width();
        const qreal h = r.height();
        if (front != Emblem::None) {
            const QRectF area(r.left() + w * 0.30, r.top() + h * 0.42, w * 0.40, h * 0.36);
            emblem(p, dir == Dir::None ? area : area.translated(-w * 0.1, 0), front, emblemColor);
        }
        if (dir != Dir::None) {
            const qreal s = w * 0.46;
            badge(p, QRectF(r.right() - s, r.bottom() - s, s - 0.5, s - 0.5), dirEmblem(dir), dirColor(dir));
        }
    };
}

Paint iconOnDisc(const QColor& disc, const std::function<void(QPainter&, const QRectF&)>& inner)
{
    return [=](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        QRadialGradient g(r.center() - QPointF(r.width() * 0.2, r.height() * 0.2), r.width() * 0.8);
        g.setColorAt(0, disc.lighter(130));
        g.setColorAt(1, disc);
        p.setBrush(g);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal in = r.width() * 0.24;
        inner(p, r.adjusted(in, in, -in, -in));
    };
}

// ---- Buttons ----

Paint buttonPlate(const QColor& top, const QColor& bottom, const QColor& border, qreal radius)
{
    return [=](QPainter& p, const QRectF& r) { plate(p, r, top, bottom, border, radius); };
}

Paint arrowButton(int direction, const QColor& disc, const QColor& arrow)
{
    return iconOnDisc(disc, [=](QPainter& p, const QRectF& r) {
        const QRectF head = r.adjusted(r.width() * 0.1, 0, -r.width() * 0.1, 0);
        arrowHead(p, head, direction, arrow);
    });
}

Paint checkBox(bool checked, bool hover)
{
    return [=](QPainter& p, const QRectF& r) {
        const QRectF box(1.5, (r.height() - 16) / 2 + 0.5, 16, 16);
        p.setPen(QPen(hover ? kBrand : QColor(140, 140, 140), 1));
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, hover ? QColor(220, 235, 250) : QColor(230, 230, 230));
        p.setBrush(g);
        p.drawRoundedRect(box, 3, 3);
        if (checked)
            check(p, box.adjusted(3, 3, -3, -3), hover ? kBrandDark : kGo, 2.2);
    };
}

// ---- Tray icons: the product cloud, with the run state as a badge ----
// (Emblem::Both: a run is going on, sync arrows; Emblem::Clock: paused,
// pause bars; Emblem::None: idle, the plain cloud.)

// (Emblem::Note: no connection, an exclamation mark on a greyed cloud.)
// Monochrome: the black-and-white set of the "Choose menu icon" option.

Paint trayIcon(Emblem state, const QColor& stateColor, bool monochrome = false)
{
    return [=](QPainter& p, const QRectF& r) {
        const bool offline = state == Emblem::Note;
        QColor fill = offline ? QColor(150, 160, 172) : kBrand;
        QColor edge = offline ? QColor(90, 98, 110) : kBrandDark;
        QColor badge = stateColor;
        if (monochrome) {
            fill = offline ? QColor(170, 170, 170) : QColor(250, 250, 250);
            edge = QColor(30, 30, 30);
            badge = QColor(30, 30, 30);
        }
        cloud(p, r.adjusted(1, 6, -1, -10), fill, edge);
        const qreal s = r.width() * 0.5;
        if (state == Emblem::None)
            return;
        const QRectF b(r.right() - s - 0.5, r.bottom() - s - 0.5, s, s);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(badge);
        p.drawEllipse(b);
        const QRectF in = b.adjusted(s * 0.22, s * 0.22, -s * 0.22, -s * 0.22);
        if (state == Emblem::Both)
            syncArrows(p, in.adjusted(-1, -1, 1, 1), Qt::white, s / 9.0);
        else if (offline)
            text(p, b, QStringLiteral("!"), int(s * 0.8), true, Qt::white);
        else
            pause(p, in, Qt::white);
    };
}

// ---- Illustrations of the side panels ----

void laptop(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(70, 80, 95), 2));
    p.setBrush(QColor(235, 242, 250));
    const QRectF screen(r.left() + r.width() * 0.1, r.top(), r.width() * 0.8, r.height() * 0.72);
    p.drawRoundedRect(screen, 4, 4);
    p.setBrush(QColor(70, 80, 95));
    QPolygonF base;
    base << QPointF(r.left(), r.bottom()) << QPointF(r.right(), r.bottom())
         << QPointF(r.right() - r.width() * 0.06, r.top() + r.height() * 0.78)
         << QPointF(r.left() + r.width() * 0.06, r.top() + r.height() * 0.78);
    p.drawPolygon(base);
}

void phone(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(70, 80, 95), 2));
    p.setBrush(QColor(70, 80, 95));
    p.drawRoundedRect(r, r.width() * 0.15, r.width() * 0.15);
    p.setBrush(QColor(235, 242, 250));
    p.drawRect(r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.14));
}

void dashedLink(QPainter& p, const QPointF& a, const QPointF& b)
{
    p.setPen(QPen(kBrand, 2, Qt::DashLine, Qt::RoundCap));
    p.drawLine(a, b);
}

Paint connectivity()
{
    return [](QPainter& p, const QRectF& r) {
        const qreal w = r.width();
        const qreal h = r.height();
        const QRectF cl(w * 0.28, h * 0.04, w * 0.44, h * 0.36);
        const QRectF lap(w * 0.04, h * 0.58, w * 0.42, h * 0.34);
        const QRectF ph(w * 0.70, h * 0.54, w * 0.16, h * 0.40);
        dashedLink(p, cl.center(), lap.center());
        dashedLink(p, cl.center(), ph.center());
        cloud(p, cl, kBrand, kBrandDark);
        syncArrows(p, QRectF(cl.center().x() - w * 0.07, cl.center().y() - h * 0.06, w * 0.14, w * 0.14),
                   Qt::white, 3);
        laptop(p, lap);
        phone(p, ph);
    };
}

Paint sidePanel(const std::function<void(QPainter&, const QRectF&)>& art)
{
    return [=](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(236, 244, 252));
        g.setColorAt(1, QColor(206, 225, 246));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 12, 12);
        art(p, r);
    };
}

QList<Picture> progressSlices()
{
    QList<Picture> l;
    l << Picture{R + "progress_big_gray.png", 1, 21, trough(21, 0)}
      << Picture{R + "progress_big_gray_start.png", 1, 21, trough(21, 1)}
      << Picture{R + "progress_big_gray_stop.png", 3, 21, trough(21, 1)}
      << Picture{R + "progress_big_green.png", 1, 17, fill(17, QColor(46, 156, 58), false)}
      << Picture{R + "progress_big_green_stop.png", 1, 17, fill(17, QColor(46, 156, 58), true)}
      << Picture{R + "progress_current_big_blue.png", 1, 17, fill(17, QColor(70, 140, 220), false)}
      << Picture{R + "progress_current_big_blue_stop.png", 1, 17, fill(17, QColor(70, 140, 220), true)}
      << Picture{R + "progress_small_gray.png", 1, 16, trough(16, 0)}
      << Picture{R + "progress_small_gray_start.png", 1, 16, trough(16, 1)}
      << Picture{R + "progress_small_gray_stop.png", 2, 16, trough(16, 1)}
      << Picture{R + "progress_small_green.png", 1, 13, fill(13, QColor(46, 156, 58), false)}
      << Picture{R + "progress_small_green_stop.png", 1, 13, fill(13, QColor(46, 156, 58), true)}
      << Picture{R + "progress_small_red.png", 1, 13, fill(13, QColor(214, 60, 52), false)}
      << Picture{R + "progress_small_red_stop.png", 1, 13, fill(13, QColor(214, 60, 52), true)}
      << Picture{R + "progress_current_small_yellow.png", 1, 13, fill(13, QColor(236, 190, 40), false)}
      << Picture{R + "progress_current_small_yellow_stop.png", 1, 13, fill(13, QColor(236, 190, 40), true)};
    return l;
}

QList<Picture> chartSlices()
{
    struct Colour { const char* name; QColor bar, upper, lower; };
    const Colour colours[] = {
        {"blue", QColor(82, 141, 213), QColor(30, 100, 184), QColor(177, 204, 236)},
        {"lightblue", QColor(7, 229, 240), QColor(24, 176, 182), QColor(143, 243, 248)},
        {"red", QColor(232, 26, 17), QColor(184, 36, 30), QColor(245, 152, 148)},
        {"green", QColor(6, 232, 36), QColor(24, 182, 27), QColor(143, 245, 156)},
        {"purple", QColor(236, 33, 255), QColor(190, 50, 203), QColor(246, 155, 255)},
    };
    QList<Picture> l;
    for (const Colour& c : colours) {
        const QString base = R + QStringLiteral("bar_") + QLatin1String(c.name);
        l << Picture{base + ".png", 24, 1, chartBar(c.bar)}
          << Picture{base + "_top.png", 24, 2, chartCap(c.upper, c.lower)};
    }
    return l;
}

QList<Picture> categoryIcons()
{
    auto paper = [](const QColor& accent, Emblem e) {
        return with([=](QPainter& p, const QRectF& r) {
            const QRectF sheet = r.adjusted(3.5, 1.5, -3.5, -1.5);
            p.setPen(QPen(QColor(120, 120, 120), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(sheet, 2, 2);
            if (e == Emblem::None) {
                p.setPen(QPen(accent, 1.5));
                for (int i = 0; i < 4; ++i)
                    p.drawLine(QPointF(sheet.left() + 3, sheet.top() + 5 + i * 4),
                               QPointF(sheet.right() - 3, sheet.top() + 5 + i * 4));
            } else {
                emblem(p, sheet.adjusted(2, 4, -2, -4), e, accent);
            }
        });
    };
    QList<Picture> l;
    l << Picture{R + "document.png", 24, 24, paper(kBrand, Emblem::None)}
      << Picture{R + "photos.png", 24, 24, paper(kGo, Emblem::Photo)}
      << Picture{R + "music.png", 24, 24, paper(QColor(180, 60, 160), Emblem::Note)}
      << Picture{R + "movie.png", 24, 24, paper(QColor(60, 60, 60), Emblem::Film)}
      << Picture{R + "folder2.png", 24, 24, with(folderIcon(kFolderShare, Emblem::None, Qt::white))}
      << Picture{R + "folder.png", 16, 16, with(folderIcon(kFolderShare, Emblem::None, Qt::white))}
      << Picture{R + "harddisk_network.png", 16, 16, with([](QPainter& p, const QRectF&) {
             plate(p, QRectF(0.5, 3.5, 15, 8), QColor(200, 205, 212), QColor(140, 148, 160), QColor(90, 96, 104), 2);
             p.fillRect(QRectF(11, 7, 2, 2), kGo);
             p.fillRect(QRectF(7, 12, 2, 2), QColor(90, 96, 104));
             p.fillRect(QRectF(2, 14, 12, 1.5), QColor(90, 96, 104));
         })}
      << Picture{R + "folder_movie.png", 48, 48, with(folderIcon(kFolderBlue, Emblem::Film, QColor(50, 50, 60)))}
      << Picture{R + "folder_music.png", 48, 48, with(folderIcon(kFolderBlue, Emblem::Note, QColor(150, 40, 140)))}
      << Picture{R + "folder_photos.png", 48, 48, with(folderIcon(kFolderBlue, Emblem::Photo, kGo.darker(130)))};
    return l;
}

QList<Picture> cardButtons()
{
    const QColor idle(110, 110, 110);
    const QColor hover = kBrand;
    auto both = [&](const QString& name, const std::function<void(QPainter&, const QRectF&, const QColor&)>& draw) {
        QList<Picture> l;
        l << Picture{S16 + name + ".png", 16, 16, with([=](QPainter& p, const QRectF& r) { draw(p, r, idle); })}
          << Picture{S16 + name + "_hover.png", 16, 16, with([=](QPainter& p, const QRectF& r) { draw(p, r, hover); })};
        return l;
    };
    QList<Picture> l;
    l << both(QStringLiteral("play"), [](QPainter& p, const QRectF& r, const QColor& c) {
             play(p, r.adjusted(1, 1, -1, -1), c == QColor(110, 110, 110) ? kGo.darker(110) : kGo.lighter(120));
         })
      << both(QStringLiteral("stop"), [](QPainter& p, const QRectF& r, const QColor& c) {
             stopSquare(p, r, c == QColor(110, 110, 110) ? kStop.darker(110) : kStop.lighter(125));
         })
      << both(QStringLiteral("share"), [](QPainter& p, const QRectF& r, const QColor& c) {
             shareNodes(p, r.adjusted(1, 1, -1, -1), c);
         })
      << both(QStringLiteral("gears"), [](QPainter& p, const QRectF& r, const QColor& c) {
             gear(p, r.adjusted(0.5, 0.5, -0.5, -0.5), c);
         });
    l << Picture{S16 + "alarmclock.png", 16, 16, with([](QPainter& p, const QRectF& r) {
             emblem(p, r, Emblem::Clock, QColor(60, 60, 60));
         })}
      << Picture{S16 + "sync16.png", 16, 16, with([](QPainter& p, const QRectF& r) {
             syncArrows(p, r.adjusted(1, 1, -1, -1), kBrand, 1.8);
         })};
    return l;
}

QList<Picture> trayAndStatus()
{
    QList<Picture> l;
    l << Picture{R + "quorvel.png", 64, 64, with(trayIcon(Emblem::None, QColor()))}
      << Picture{R + "quorvelSync.png", 64, 64, with(trayIcon(Emblem::Both, kGo))}
      << Picture{R + "quorvelPaus.png", 64, 64, with(trayIcon(Emblem::Clock, kAmber))}
      << Picture{R + "quorvelOffline.png", 64, 64, with(trayIcon(Emblem::Note, kStop))}
      << Picture{R + "quorvel_bw.png", 64, 64, with(trayIcon(Emblem::None, QColor(), true))}
      << Picture{R + "quorvelSync_bw.png", 64, 64, with(trayIcon(Emblem::Both, kGo, true))}
      << Picture{R + "quorvelPaus_bw.png", 64, 64, with(trayIcon(Emblem::Clock, kAmber, true))}
      << Picture{R + "quorvelOffline_bw.png", 64, 64, with(trayIcon(Emblem::Note, kStop, true))}
      << Picture{I + "Sync Arrows_64.png", 64, 64, with(iconOnDisc(kBrand, [](QPainter& p, const QRectF& r) {
             syncArrows(p, r, Qt::white, 5);
         }))}
      << Picture{I + "Pause_64.png", 64, 64, with(iconOnDisc(kAmber, [](QPainter& p, const QRectF& r) {
             pause(p, r, Qt::white);
         }))}
      << Picture{I + "White Check Mark_64.png", 64, 64, with([](QPainter& p, const QRectF& r) {
             check(p, r.adjusted(8, 10, -8, -10), Qt::white, 9);
         })}
      << Picture{I + "Green Check Mark_64.png", 64, 64, with(iconOnDisc(kGo, [](QPainter& p, const QRectF& r) {
             check(p, r, Qt::white, 6);
         }))}
      << Picture{I + "!.png", 42, 64, with([](QPainter& p, const QRectF& r) {
             plate(p, r.adjusted(1, 1, -1, -1), kAmber.lighter(120), kAmber.darker(115), kAmber.darker(140), 8);
             text(p, r, QStringLiteral("!"), 46, true, Qt::white);
         })}
      << Picture{I + "cloud_drive_forbidden2.png", 64, 64, with([](QPainter& p, const QRectF& r) {
             cloud(p, r.adjusted(2, 8, -2, -12), QColor(170, 190, 215), kBrandDark);
             p.setPen(QPen(kStop, 5));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(30, 30, 30, 30));
             p.drawLine(QPointF(35, 35), QPointF(55, 55));
         })};
    return l;
}

QList<Picture> headerPictures()
{
    auto band = [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(52, 128, 210));
        g.setColorAt(1, QColor(24, 80, 152));
        p.fillRect(r, g);
        p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), QColor(14, 56, 110));
    };
    QList<Picture> l;
    l << Picture{I + "BlueTopLine.png", 737, 56, with(band)}
      << Picture{I + "Quorvel_73756.png", 737, 56, with([band](QPainter& p, const QRectF& r) {
             band(p, r);
             cloud(p, QRectF(16, 10, 44, 34), Qt::white, QColor(0, 0, 0, 0));
             text(p, QRectF(70, 0, 220, 54), QStringLiteral("Quorvel Sync"), 24, true, Qt::white,
                  Qt::AlignLeft | Qt::AlignVCenter);
         })}
      << Picture{I + "pictures/avatar.png", 48, 48, with([](QPainter& p, const QRectF& r) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(210, 220, 232));
             p.drawRoundedRect(r, 6, 6);
             person(p, r.adjusted(8, 8, -8, 0), QColor(120, 138, 160));
         })};
    return l;
}

QList<Picture> toolIcons()
{
    QList<Picture> l;
    l << Picture{I + "add2_48.png", 48, 48, with(iconOnDisc(kGo, [](QPainter& p, const QRectF& r) {
             plus(p, r, Qt::white, 6);
         }))}
      << Picture{I + "delete2_48.png", 48, 48, with(iconOnDisc(kStop, [](QPainter& p, const QRectF& r) {
             cross(p, r.adjusted(2, 2, -2, -2), Qt::white, 6);
         }))}
      << Picture{R + "add_white.png", 16, 16, with(iconOnDisc(kGo, [](QPainter& p, const QRectF& r) {
             plus(p, r.adjusted(-1, -1, 1, 1), Qt::white, 2);
         }))}
      << Picture{I + "help2.png", 24, 24, with(iconOnDisc(kBrand, [](QPainter& p, const QRectF& r) {
             text(p, r.adjusted(-4, -4, 4, 4), QStringLiteral("?"), 16, true, Qt::white);
         }))}
      << Picture{I + "help16x16.png", 16, 16, with(iconOnDisc(kBrand, [](QPainter& p, const QRectF& r) {
             text(p, r.adjusted(-4, -4, 4, 4), QStringLiteral("?"), 11, true, Qt::white);
         }))}
      << Picture{I + "star_green.png", 24, 24, with([](QPainter& p, const QRectF& r) {
             emblem(p, r.adjusted(1, 1, -1, -1), Emblem::Star, kGo);
         })}
      << Picture{I + "share.png", 24, 24, with([](QPainter& p, const QRectF& r) {
             shareNodes(p, r.adjusted(2, 2, -2, -2), kBrand);
         })}
      << Picture{I + "share68.png", 68, 68, with(iconOnDisc(kBrand, [](QPainter& p, const QRectF& r) {
             shareNodes(p, r, Qt::white);
         }))}
      << Picture{I + "mail.png", 32, 32, with([](QPainter& p, const QRectF& r) {
             const QRectF env = r.adjusted(2, 7, -2, -7);
             p.setPen(QPen(kBrandDark, 1.5));
             p.setBrush(Qt::white);
             p.drawRect(env);
             QPolygonF flap;
             flap << env.topLeft() << QPointF(env.center().x(), env.center().y() + 2) << env.topRight();
             p.drawPolyline(flap);
         })}
      << Picture{I + "facebook.png", 32, 32, with([](QPainter& p, const QRectF& r) {
             plate(p, r.adjusted(1, 1, -1, -1), QColor(72, 103, 170), QColor(52, 80, 140), QColor(40, 60, 110), 5);
             text(p, r.adjusted(4, 4, 0, 6), QStringLiteral("f"), 26, true, Qt::white);
         })}
      << Picture{I + "twitterT.png", 32, 32, with([](QPainter& p, const QRectF& r) {
             plate(p, r.adjusted(1, 1, -1, -1), QColor(90, 180, 240), QColor(50, 150, 220), QColor(40, 120, 190), 5);
             text(p, r, QStringLiteral("t"), 24, true, Qt::white);
         })}
      << Picture{I + "Play96x86.png", 96, 86, with([](QPainter& p, const QRectF& r) {
             play(p, r.adjusted(14, 8, -10, -8), kGo);
         })}
      << Picture{I + "Paus96x86.png", 96, 86, with([](QPainter& p, const QRectF& r) {
             pause(p, r.adjusted(12, 8, -12, -8), kAmber);
         })}
      << Picture{I + "PlayDarkerGlare2.png", 64, 64, with(iconOnDisc(kGo.darker(115), [](QPainter& p, const QRectF& r) {
             play(p, r.adjusted(2, 0, 2, 0), Qt::white);
         }))}
      << Picture{I + "PauseDarkerGlare2.png", 64, 64, with(iconOnDisc(kAmber.darker(115), [](QPainter& p, const QRectF& r) {
             pause(p, r, Qt::white);
         }))}
      << Picture{I + "buttBGR_hover.png", 310, 110, with(buttonPlate(QColor(248, 251, 255), QColor(214, 230, 248), QColor(160, 190, 225), 20))}
      << Picture{I + "butt_down.png", 310, 110, with(buttonPlate(QColor(200, 218, 240), QColor(232, 241, 252), QColor(130, 165, 210), 20))};
    return l;
}

QList<Picture> folderPictures()
{
    QList<Picture> l;
    const struct { const char* suffix; Dir dir; } dirs[] = {{"U", Dir::Up}, {"D", Dir::Down}, {"B", Dir::Both}};
    for (const auto& d : dirs) {
        const QString s = QLatin1String(d.suffix);
        l << Picture{I + "folder" + s + "_48.png", 48, 48, with(folderIcon(kFolderBlue, Emblem::None, Qt::white, d.dir))}
          << Picture{I + "folder_fav" + s + "48.png", 48, 48, with(folderIcon(kFolderShare, Emblem::Star, Qt::white, d.dir))}
          << Picture{I + "folder_favplus" + s + "48.png", 48, 48, with(folderIcon(kFolderShare, Emblem::StarPlus, Qt::white, d.dir))}
          << Picture{I + "folder_favcollab" + s + "48.png", 48, 48, with(folderIcon(kFolderShare, Emblem::People, Qt::white, d.dir))};
    }
    const struct { const char* name; Dir dir; } cameras[] = {
        {"icon_camera48_up.png", Dir::Up}, {"icon_camera48_down.png", Dir::Down}, {"icon_camera48_updown.png", Dir::Both}};
    for (const auto& c : cameras)
        l << Picture{I + QLatin1String(c.name), 48, 48, with(folderIcon(kFolderRed, Emblem::Camera, Qt::white, c.dir))};

    // Offered shares (not followed yet) are grey; followed ones amber.
    const struct { const char* name; int size; QColor base; Emblem e; } plain[] = {
        {"folder_fav48.png", 48, kFolderOffer, Emblem::Star},
        {"folder_fav_wsplus_48.png", 48, kFolderOffer, Emblem::StarPlus},
        {"folder_fav_coll_48.png", 48, kFolderOffer, Emblem::People},
        {"quorvelFolder_48.png", 48, kBrand, Emblem::Cloud},
        {"folder_quorvel_48.png", 48, kBrand, Emblem::Cloud},
        {"favFolderD_48.png", 48, kFolderShare, Emblem::Star},
        {"folder_24.png", 24, kFolderBlue, Emblem::None},
        {"folder_96.png", 96, kFolderBlue, Emblem::None},
        {"folder_fav24.png", 24, kFolderShare, Emblem::Star},
        {"folder_fav_ws24.png", 24, kFolderShare, Emblem::Star},
        {"folder_fav_wsplus_24.png", 24, kFolderShare, Emblem::StarPlus},
        {"folder_fav_coll_24.png", 24, kFolderShare, Emblem::People},
        {"folder_fav35.png", 35, kFolderShare, Emblem::Star},
        {"folder_fav_wsplus_35.png", 35, kFolderShare, Emblem::StarPlus},
        {"folder_fav_coll_35.png", 35, kFolderShare, Emblem::People},
        {"folder_fav96.png", 96, kFolderShare, Emblem::Star},
        {"folder_favplus96.png", 96, kFolderShare, Emblem::StarPlus},
        {"folder_FavCollab96.png", 96, kFolderShare, Emblem::People},
        {"folder_webshare_96.png", 96, kFolderShare, Emblem::Star},
        {"folder_webshareplus96.png", 96, kFolderShare, Emblem::StarPlus},
        {"folder_col96.png", 96, kFolderShare, Emblem::People},
        {"folder_favD128.png", 128, kFolderShare, Emblem::Star},
        {"folder_favplusB128.png", 128, kFolderShare, Emblem::StarPlus},
        {"folder_FavCollabB128.png", 128, kFolderShare, Emblem::People},
        {"folder_photos128.png", 128, kFolderBlue, Emblem::Photo},
        {"folder_red_128.png", 128, kFolderRed, Emblem::Camera},
    };
    for (const auto& f : plain) {
        const QColor ink = f.e == Emblem::Photo ? kGo.darker(130) : QColor(Qt::white);
        l << Picture{I + QLatin1String(f.name), f.size, f.size, with(folderIcon(f.base, f.e, ink))};
    }
    return l;
}

QList<Picture> formControls()
{
    QList<Picture> l;
    for (const auto& c : {std::make_pair("checkbox.png", std::make_pair(false, false)),
                          std::make_pair("checkbox_hover.png", std::make_pair(false, true)),
                          std::make_pair("checkbox_checked.png", std::make_pair(true, false)),
                          std::make_pair("checkbox_checked_hover.png", std::make_pair(true, true))})
        l << Picture{I + QLatin1String(c.first), 19, 22, with(checkBox(c.second.first, c.second.second))};

    const QColor green(104, 200, 90), greenDark(52, 150, 52);
    const QColor blue(118, 176, 236), blueDark(54, 112, 196);
    l << Picture{W + "green_button.png", 217, 61, with(buttonPlate(green.lighter(125), green, greenDark, 8))}
      << Picture{W + "green_button_hover.png", 217, 61, with(buttonPlate(green.lighter(140), green.lighter(108), greenDark, 8))}
      << Picture{W + "green_button_active.png", 217, 61, with(buttonPlate(green, green.lighter(125), greenDark.darker(120), 8))}
      << Picture{W + "green_button_disabled.png", 217, 61, with(buttonPlate(QColor(225, 225, 225), QColor(200, 200, 200), QColor(170, 170, 170), 8))}
      << Picture{W + "blue_button.png", 217, 61, with(buttonPlate(QColor(236, 244, 253), QColor(196, 220, 246), blueDark, 8))}
      << Picture{W + "blue_button_hover.png", 217, 61, with(buttonPlate(Qt::white, QColor(214, 232, 250), blueDark, 8))}
      << Picture{W + "blue_button_down.png", 217, 61, with(buttonPlate(QColor(190, 214, 242), QColor(230, 240, 252), blueDark.darker(120), 8))}
      << Picture{W + "blue_button_53_25.png", 53, 25, with(buttonPlate(blue, blueDark, blueDark.darker(120), 4))}
      << Picture{W + "blue_button_hover_53_25.png", 53, 25, with(buttonPlate(blue.lighter(112), blueDark.lighter(115), blueDark.darker(120), 4))}
      << Picture{W + "blue_button_down_53_25.png", 53, 25, with(buttonPlate(blueDark, blue, blueDark.darker(130), 4))}
      << Picture{W + "blue_button_disabled_53_25.png", 53, 25, with(buttonPlate(QColor(210, 210, 210), QColor(180, 180, 180), QColor(160, 160, 160), 4))}
      << Picture{W + "ComboBoxArrowBlue.png", 12, 8, with([](QPainter& p, const QRectF& r) { arrowHead(p, r.adjusted(1, 1, -1, -1), 1, Qt::white); })}
      << Picture{W + "ComboBoxArrowBlue_Inverted.png", 12, 8, with([](QPainter& p, const QRectF& r) { arrowHead(p, r.adjusted(1, 1, -1, -1), 0, Qt::white); })}
      << Picture{W + "blue_folder_explorer.png", 199, 174, with([](QPainter& p, const QRectF& r) {
             p.setPen(QPen(QColor(120, 150, 190), 1));
             p.setBrush(Qt::white);
             p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
             p.fillRect(QRectF(1, 1, r.width() - 2, 18), QColor(60, 130, 210));
             for (int i = 0; i < 3; ++i)
                 p.fillRect(QRectF(r.width() - 14 - i * 12, 6, 7, 7), Qt::white);
             for (int i = 0; i < 6; ++i) {
                 const QRectF cell(12 + (i % 3) * 62, 28 + (i / 3) * 72, 50, 50);
                 folder(p, cell, i == 0 ? kBrand : kFolderBlue);
                 text(p, QRectF(cell.left() - 6, cell.bottom(), 62, 14), i == 0 ? QStringLiteral("Quorvel") : QStringLiteral("Folder %1").arg(i),
                      10, false, QColor(60, 60, 60));
             }
         })};
    for (const auto& side : {std::make_pair("left", 2), std::make_pair("right", 3)}) {
        const QString n = QLatin1String(side.first);
        l << Picture{W + n + ".png", 40, 40, with(arrowButton(side.second, kBrand, Qt::white))}
          << Picture{W + n + "_hover.png", 40, 40, with(arrowButton(side.second, kBrand.lighter(125), Qt::white))}
          << Picture{W + n + "_active.png", 40, 40, with(arrowButton(side.second, kBrandDark, Qt::white))}
          << Picture{W + n + "_disabled.png", 40, 40, with(arrowButton(side.second, QColor(190, 190, 190), QColor(240, 240, 240)))};
    }
    const QColor red(222, 80, 70);
    l << Picture{R + "button_red.png", 160, 34, with(buttonPlate(red.lighter(120), red.darker(110), red.darker(150), 4))}
      << Picture{R + "button_red_hover.png", 160, 34, with(buttonPlate(red.lighter(135), red, red.darker(150), 4))}
      << Picture{R + "button_red_down.png", 160, 34, with(buttonPlate(red.darker(115), red.lighter(110), red.darker(160), 4))};
    return l;
}

// The pages give their picture panel about 232 px of height.
constexpr int kSidePanelHeight = 228;

QList<Picture> illustrations()
{
    QList<Picture> l;
    l << Picture{R + "Connectivity.png", 271, 217, with(connectivity())}
      << Picture{R + "Connectivity_275x220.png", 275, 220, with(connectivity())}
      // The side panels of the sign-in, device-name and last tour pages: as
      // tall as those pages leave room for above their bottom panel.
      << Picture{I + "UploadImage2_249.png", 249, kSidePanelHeight, with(sidePanel([](QPainter& p, const QRectF& r) {
             cloud(p, QRectF(40, 25, r.width() - 80, 100), kBrand, kBrandDark);
             emblem(p, QRectF(r.width() / 2 - 17, 50, 34, 48), Emblem::Up, Qt::white);
             folder(p, QRectF(r.width() / 2 - 38, 140, 76, 76), kFolderBlue);
         }))}
      // The device-name page's panel is 233 px wide.
      << Picture{I + "newbgrIphone249.png", 233, kSidePanelHeight, with(sidePanel([](QPainter& p, const QRectF& r) {
             laptop(p, QRectF(14, 95, 145, 105));
             phone(p, QRectF(170, 110, 48, 90));
             text(p, QRectF(0, 25, r.width(), 40), QStringLiteral("Name this computer"), 16, true, kBrandDark);
         }))}
      << Picture{I + "icloudShare249.png", 249, kSidePanelHeight, with(sidePanel([](QPainter& p, const QRectF& r) {
             cloud(p, QRectF(50, 30, r.width() - 100, 95), kBrand, kBrandDark);
             folder(p, QRectF(30, 145, 70, 70), kFolderShare);
             person(p, QRectF(150, 140, 60, 75), kBrandDark);
             emblem(p, QRectF(r.width() / 2 - 12, 58, 30, 30), Emblem::Star, Qt::white);
         }))};
    return l;
}

} // namespace

QList<Picture> catalogue()
{
    QList<Picture> all;
    all << progressSlices() << chartSlices() << categoryIcons() << cardButtons() << trayAndStatus()
        << headerPictures() << toolIcons() << folderPictures() << formControls() << illustrations();
    return all;
}
