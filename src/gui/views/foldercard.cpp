// The folder card: a 100 x 100 tile with the folder's icon, name, status,
// a busy spinner with progress figures and, under the mouse, a strip of
// buttons; and the hit-test that tells which button a click landed on.
#include "gui/views/foldercard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QIcon>
#include <QLinearGradient>
#include <QMutexLocker>
#include <QPainter>
#include <QRadialGradient>
#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include "gui/views/cardcursor.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

namespace {

const QString kButtons = QStringLiteral("://resources/icons/16x16/");
const int kHand = Qt::PointingHandCursor;

// Card rectangles, from the card's own rectangle.
struct CardGeometry {
    // QRect's right and bottom are inclusive, so a 100 x 100 card at the origin has r = b = 99.
    // The strip then runs from (4, 4) to (95, 29), d is (29 - 4 - 15) / 2 = 5 and e is (95 - 4 -
    // 15) / 2 = 38. That gives three 16 x 16 buttons on rows 9 to 24, at columns 8 to 23, 42 to 57
    // and 76 to 91. Painting and editorEvent share these rectangles, so a picture and its click
    // area stay together.
    explicit CardGeometry(const QRect& rect)
        : x(rect.left()), y(rect.top()), r(rect.right()), b(rect.bottom())
        , strip(QPoint(x + 4, y + 4), QPoint(r - 4, b - 70))
    {
        const int d = (strip.bottom() - strip.top() - 15) / 2;
        const int e = (strip.right() - strip.left() - 15) / 2;
        const int top = strip.top() + d;
        const int bottom = strip.bottom() - d;
        leftButton = QRect(QPoint(x + 8, top), QPoint(x + 23, bottom));
        centreButton = QRect(QPoint(strip.left() + e, top), QPoint(strip.right() - e, bottom));
        rightButton = QRect(QPoint(r - 23, top), QPoint(r - 8, bottom));
    }
    QRect innerFrame() const { return QRect(x + 4, y + 4, r - x - 7, b - y - 7); }
    QRect dashedFrame() const { return QRect(x + 5, y + 5, r - x - 9, b - y - 9); }
    QRect from(int dx, int dy, int dr = 0) const { return QRect(QPoint(x + dx, y + dy), QPoint(r - dr, b)); }

    int x, y, r, b;
    QRect strip;
    QRect leftButton;
    QRect centreButton;
    QRect rightButton;
};

QFont tahoma(int pixelSize, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    if (bold)
        f.setWeight(75);
    f.setItalic(italic);
    return f;
}

QString trCard(const char* text)
{
    return QCoreApplication::translate("SyncFolder", text);
}

void paintButtonPicture(QPainter* painter, const QRect& square, const QString& name, bool hover,
                        QIcon::Mode mode = QIcon::Normal)
{
    const QIcon icon(Utility::cachedPixmap(kButtons + name + (hover ? QStringLiteral("_hover.png") : QStringLiteral(".png"))));
    icon.paint(painter, square, Qt::AlignCenter, mode, QIcon::Off);
}

// The green button over the top strip ("Sync", "Activate").
void paintGreenButton(QPainter* painter, const QRect& strip, const QString& text, bool outline)
{
    QLinearGradient g(strip.topLeft(), strip.bottomLeft());
    g.setColorAt(0, QColor(132, 238, 100));
    g.setColorAt(1, QColor(77, 176, 84));
    painter->setPen(outline ? QPen(Qt::black, 1) : QPen(Qt::NoPen));
    painter->setBrush(g);
    painter->drawRoundedRect(strip, 5, 5);
    painter->setPen(Qt::black);
    painter->setFont(tahoma(9, true));
    painter->drawText(strip, Qt::AlignCenter, text);
}

void paintBackground(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, QStyle::State state,
                     bool hovered)
{
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::white);
    p->drawRect(QRect(QPoint(g.x, g.y), QPoint(g.r, g.b)));
    if (s.dimmed())
        p->setOpacity(0.5);
    const bool selected = state & QStyle::State_Selected;
    const QPen framePen(selected || hovered ? QColor(104, 174, 221) : QColor(120, 120, 120), 1);
    if (selected) {
        // The selection is drawn at full strength even on a dimmed card; the earlier opacity then
        // returns for the frames below.
        const qreal saved = p->opacity();
        p->setOpacity(1);
        QRadialGradient fill(QPointF(g.r / 2 + g.x / 2 + 1, g.b / 2 + g.y / 2 + 1), 50);
        fill.setColorAt(0.5, Qt::white);
        fill.setColorAt(1, QColor(186, 228, 255, 111));
        p->setPen(framePen);
        p->setBrush(fill);
        p->drawRoundedRect(g.innerFrame(), 5, 5);
        p->setOpacity(saved);
    }
    if (hovered) {
        p->setPen(QPen(QColor(104, 174, 221), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(g.innerFrame(), 5, 5);
    }
    if (s.busy()) {
        // White at the bottom right corner, darkening to translucent black 50 pixels out and
        // staying so beyond. The status and progress texts are white on a busy card to stand out
        // against it.
        QRadialGradient fill(QPointF(g.r, g.b), 50);
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, QColor(0, 0, 0, 111));
        p->setPen(framePen);
        p->setBrush(fill);
        p->drawRoundedRect(g.innerFrame(), 5, 5);
    } else if (s.dimmed() && !hovered) {
        p->setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(g.dashedFrame(), 5, 5);
    }
}

void paintIcon(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s)
{
    p->setPen(QColor(QStringLiteral("black")));
    // Busy outranks dimmed, so a folder that is both is drawn at 0.7.
    p->setOpacity(s.busy() ? 0.7 : (s.dimmed() ? 0.5 : 1.0));
    if (!s.icon.isNull())
        QIcon(s.icon).paint(p, g.from(0, 20), Qt::AlignHCenter | Qt::AlignTop);
    if (s.syncMethod == 0) {
        p->setOpacity(0.5);
        QIcon(Utility::cachedPixmap(kButtons + QStringLiteral("alarmclock.png")))
            .paint(p, QRect(QPoint(g.x + 25, g.y + 50), QPoint(g.r - 30, g.b)), Qt::AlignLeft | Qt::AlignTop);
    }
}

void paintDriveError(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s)
{
    // Pen and opacity are those paintIcon left behind, black and possibly faded, so the call order
    // in paint matters.
    if (s.syncState != 9)
        return;
    p->setFont(tahoma(11, false, true));
    p->drawText(g.from(6, 6), Qt::AlignHCenter | Qt::AlignTop, s.driveCaption);
}

void paintName(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, bool hovered)
{
    p->setFont(tahoma(11));
    p->setPen(s.syncNotCompleted ? QColor(QStringLiteral("Red")) : QColor(Qt::black));
    p->setOpacity(hovered ? 1.0 : (s.busy() ? 0.7 : (s.dimmed() ? 0.5 : 1.0)));
    p->drawText(g.from(0, 72), Qt::AlignHCenter | Qt::AlignTop,
                Utility::elidedText(s.name, g.r - g.x - 13, p));
}

void paintStatusText(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s)
{
    p->setFont(tahoma(9, true));
    const QString text = s.statusText();
    if (text.isEmpty())
        return;
    const QColor colour(s.busy() ? QStringLiteral("#fff") : QStringLiteral("#000"));
    p->setPen(colour);
    p->setBrush(colour);
    p->setOpacity(1);
    // At y + 53 the text would run into the percentage, drawn in a 10 pixel font from y + 48, so
    // on a busy card it starts at y + 60.
    p->drawText(s.busy() ? g.from(7, 60) : g.from(7, 53), Qt::AlignLeft | Qt::AlignTop, text);
}

void paintProgress(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s)
{
    if (!s.busy())
        return;
    // Twelve bars, 30 degrees apart, make the full circle. Bar 0 points along busyAngle and is
    // opaque; each next one lies 30 degrees behind and is a twelfth fainter, so bar 3 has alpha
    // 0.75 and bar 11 about 0.08, which reads as a tail.
    for (int i = 0; i < 12; ++i) {
        QColor bar(Qt::white);
        bar.setAlphaF(1.0 - i / 12.0);
        // Saved for each bar, because translate and rotate add up on the painter.
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(bar);
        p->translate(g.x + 15, g.y + 48);
        p->rotate(s.busyAngle - 30 * i);
        p->drawRoundedRect(QRect(-1, -9, 2, 6), 1, 1, Qt::AbsoluteSize);
        p->restore();
    }
    p->setFont(tahoma(10, true));
    const QString percent = s.percentText();
    if (!percent.isEmpty()) {
        QColor c(QStringLiteral("#fff"));
        c.setAlphaF(11.0f / 12.0f);
        p->setPen(c);
        p->drawText(g.from(27, 48, 5), Qt::AlignLeft | Qt::AlignTop, percent);
    }
    const QString requests = s.requestText();
    if (!requests.isEmpty()) {
        p->setPen(QColor(QStringLiteral("#fff")));
        p->drawText(g.from(27, 35), Qt::AlignLeft | Qt::AlignTop, requests);
    }
}

// Returns the cursor shape the card wants: the hand over the strip, 0 elsewhere. The whole strip
// counts, as in editorEvent, where a folderType 3 card has no separate buttons.
int paintSyncOfferButton(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, bool hovered,
                         const QPoint& mouse)
{
    if (!hovered)
        return 0;
    const bool over = g.strip.contains(mouse);
    p->setOpacity(over ? 1.0 : 0.6);
    if (s.inactivated)
        paintGreenButton(p, g.strip, trCard("Sync"), over);
    return over ? kHand : 0;
}

// The colours of a strip that says what a folder is, not a button.
struct StripLook {
    QColor top;
    QColor bottom;
    QColor frame;
    QColor text;
    qreal fillOpacity;
    qreal textOpacity;
};

void paintCaptionStrip(QPainter* p, const QRect& strip, const StripLook& look, const QString& caption)
{
    QLinearGradient fill(strip.topLeft(), strip.bottomLeft());
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    p->setOpacity(look.fillOpacity);
    p->setPen(QPen(look.frame, 1));
    p->setBrush(fill);
    p->drawRoundedRect(strip, 5, 5);
    p->setOpacity(look.textOpacity);
    p->setPen(look.text);
    p->setFont(tahoma(9, true));
    p->drawText(strip, Qt::AlignCenter, caption);
}

// What the strip of a folder listed but not synced says is wrong.
struct StandingLook {
    SyncFolder::Standing standing;
    const char* caption;
};
// Synced has no row, so standingCaption gives an empty string for it. A new standing needs a row
// here, or its strip is painted without words.
const StandingLook kStandingLooks[] = {
    {SyncFolder::Held, QT_TRANSLATE_NOOP("SyncFolder", "Not in place")},
    {SyncFolder::ShareEnded, QT_TRANSLATE_NOOP("SyncFolder", "Share ended")},
    {SyncFolder::NotWritable, QT_TRANSLATE_NOOP("SyncFolder", "Can't write")},
};

QString standingCaption(SyncFolder::Standing standing)
{
    for (const StandingLook& look : kStandingLooks) {
        if (look.standing == standing)
            return trCard(look.caption);
    }
    return QString();
}

// The amber strip of a folder that is listed but not synced: what is wrong,
// at a glance, in place of the grey "Inactive".
void paintStanding(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, bool hovered)
{
    // Under the mouse the strip gives way to the buttons. Away from it, paintActivateButton leaves
    // out its Inactive strip for such a folder, so the two don't overlap.
    if (s.standing == SyncFolder::Synced || hovered)
        return;
    paintCaptionStrip(p, g.strip, {QColor(255, 214, 120), QColor(236, 160, 40), QColor(190, 120, 20), Qt::black, 1.0, 1.0},
                      standingCaption(s.standing));
}

// Draws one of two things on a dimmed card: the grey Inactive strip away from the mouse, or the
// green Activate button under it. Only a suggested folder gets that button; another dimmed one
// returns 0 under the mouse and leaves the strip to paintHoverButtons.
int paintActivateButton(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, bool hovered,
                        const QPoint& mouse)
{
    if (!s.dimmed())
        return 0;
    if (!hovered) {
        if (s.standing != SyncFolder::Synced)
            return 0;
        paintCaptionStrip(p, g.strip,
                          {QColor(230, 230, 230), QColor(160, 160, 160), QColor(200, 200, 200), QColor(100, 100, 100),
                           0.5, 0.8},
                          trCard("Inactive"));
        return 0;
    }
    if (!s.suggested)
        return 0;
    const bool over = g.strip.contains(mouse);
    p->setOpacity(over ? 1.0 : 0.6);
    paintGreenButton(p, g.strip, trCard("Activate"), true);
    return over ? kHand : 0;
}

// The card whose hover strip last showed a tool tip; only it hides it.
QPointer<const QObject> g_tipOwner;

// Draws the button strip, picks the tool tip and returns the hand if the mouse is on a working
// button. Its tests must agree with editorEvent, which decides what a click on the same spot does.
int paintHoverButtons(QPainter* p, const CardGeometry& g, const SyncFolder::CardState& s, bool hovered,
                      const QPoint& mouse, const QObject* folder)
{
    if (s.suggested || !hovered) {
        // An empty text hides the tip. Cards away from the mouse come through here on each
        // repaint, so without the owner test a neighbour would take down the tip of the card being
        // pointed at.
        if (g_tipOwner == folder) {
            QToolTip::showText(QCursor::pos(), QString());
            g_tipOwner = nullptr;
        }
        return 0;
    }
    // The two-argument arg fills both markers in one pass, so a path that contains %2 is left as
    // it is. Warnings are put in front, and a button under the mouse replaces the whole text.
    QString tip = QStringLiteral("Quorvel path: %1\nLocal path: %2").arg(s.displayPath, s.localPath);
    if (s.standing != SyncFolder::Synced)
        tip = trCard("Not synced: %1").arg(standingCaption(s.standing)) + QLatin1Char('\n') + tip;
    if (s.syncNotCompleted)
        tip = trCard("One or more files in this folder could not be updated because they are locked by "
                     "some other application.")
            + QLatin1Char('\n') + tip;

    p->setOpacity(0.4);
    p->setPen(QPen(QColor(200, 200, 200), 1));
    p->setBrush(QColor(230, 230, 230));
    p->drawRoundedRect(g.strip, 5, 5);
    p->setOpacity(1);

    int shape = 0;
    // Stop shows where editorEvent would answer ClickInactivate; play stands for both
    // ClickActivate and ClickSync. An inactivated folder that is still busy shows play.
    const bool stop = !s.inactivated && (s.liveSync() || s.busy());
    const bool overLeft = g.leftButton.contains(mouse);
    paintButtonPicture(p, g.leftButton, stop ? QStringLiteral("stop") : QStringLiteral("play"), overLeft);
    if (overLeft) {
        tip = QStringLiteral("Toggle sync");
        shape = kHand;
    }
    // folderType 2 has no share button, and editorEvent answers -1 in the centre for it. Type 3
    // doesn't get here.
    if (s.folderType != 2) {
        const bool overCentre = g.centreButton.contains(mouse);
        paintButtonPicture(p, g.centreButton, QStringLiteral("share"), overCentre);
        if (overCentre) {
            tip = QStringLiteral("Share this folder");
            shape = kHand;
        }
    }
    const bool overRight = g.rightButton.contains(mouse) && !s.busy();
    paintButtonPicture(p, g.rightButton, QStringLiteral("gears"), overRight,
                       s.busy() ? QIcon::Disabled : QIcon::Normal);
    if (overRight) {
        tip = QStringLiteral("Settings");
        shape = kHand;
    }
    // Under an open menu (the card's own, opened where the mouse is) a tip
    // would cover the entries.
    if (QApplication::activePopupWidget()) {
        QToolTip::hideText();
        g_tipOwner = nullptr;
        return shape;
    }
    QToolTip::showText(QCursor::pos(), tip);
    g_tipOwner = folder;
    return shape;
}

} // namespace

// Paints the card from back to front. The order matters: paintBackground clears and frames the
// tile, paintDriveError reuses paintIcon's pen, and the strip comes last. folder must not be null,
// since it is read without a check.
void FolderCard::paint(SyncFolder* folder, QPainter* painter, QWidget* widget, const QRect& rect, QStyle::State state,
                       int* cursorShape)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRect(rect);
    // Opacity, font and antialiasing set from here on are undone by restore; otherwise they would
    // carry over to the next cell painted with this painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const bool hovered = state & QStyle::State_MouseOver;
    // Without a widget the point (-1, -1) falls outside the strip of a card at the origin or
    // further right and down, so no button lights up.
    const QPoint mouse = widget ? widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    // One copy of the state serves all the pieces, so they agree with each other even if the
    // folder changes during the paint.
    const SyncFolder::CardState s = folder->cardState();
    const CardGeometry g(rect);

    paintBackground(painter, g, s, state, hovered);
    paintIcon(painter, g, s);
    paintDriveError(painter, g, s);
    paintName(painter, g, s, hovered);
    paintStatusText(painter, g, s);
    paintProgress(painter, g, s);
    int shape = 0;
    if (s.folderType == 3) {
        shape = paintSyncOfferButton(painter, g, s, hovered, mouse);
    } else {
        const int activate = paintActivateButton(painter, g, s, hovered, mouse);
        const int strip = paintHoverButtons(painter, g, s, hovered, mouse, folder);
        shape = (activate == kHand || strip == kHand) ? kHand : 0;
        paintStanding(painter, g, s, hovered);
    }
    painter->restore();

    if (cursorShape && *cursorShape != shape)
        *cursorShape = shape;
    // Called on each paint, with 0 too: that is how the card that pushed the hand gets it popped
    // once the mouse leaves its buttons.
    CardCursor::instance()->request(folder, widget, shape);
}

QString FolderCard::standingCaption(const SyncFolder* folder)
{
    // The leading :: picks the free function above; inside this member the plain name would find
    // the member itself. A null folder gives an empty string.
    return folder ? ::standingCaption(folder->cardState().standing) : QString();
}

// Turns a click at pos into a SyncFolder click code, or -1 for no action. pos and rect must share
// one coordinate system. On an idle, active card at the origin, (50, 15) lies in the centre
// button, so folderType 0 gives ClickShare, while (30, 15) falls between two buttons and gives -1.
int FolderCard::editorEvent(const SyncFolder* folder, QPoint pos, const QRect& rect)
{
    const SyncFolder::CardState s = folder->cardState();
    if (s.status == 5 || s.status == 6) {
        qDebug() << "Folder is being removed!";
        return -1;
    }
    const CardGeometry g(rect);
    if (!g.strip.contains(pos))
        return -1;
    auto clicked = [&s](const char* what, int code) {
        qDebug().noquote() << QLatin1String(what) + QLatin1Char('"') + s.localPath + QLatin1Char('"');
        return code;
    };
    // This card and a suggested one treat the whole strip as one button. Both tests must come
    // before the button rectangles, which cover parts of the same strip.
    if (s.folderType == 3)
        return clicked("topBarFrame Clicked (ClickSyncFavorite)->", SyncFolder::ClickSyncFavorite);
    if (s.suggested)
        return clicked("topBarFrame Clicked (ClickActivate)->", SyncFolder::ClickActivate);
    if (g.leftButton.contains(pos)) {
        if (s.inactivated)
            return clicked("topBarBtnL Clicked (ClickActivate)->", SyncFolder::ClickActivate);
        if (s.liveSync() || s.busy())
            return clicked("topBarBtnL Clicked (ClickInactivate)->", SyncFolder::ClickInactivate);
        return clicked("topBarBtnL Clicked (ClickSync)->", SyncFolder::ClickSync);
    }
    if (g.centreButton.contains(pos)) {
        if (s.folderType == 0 || s.folderType == 1)
            return clicked("topBarBtnC Clicked (ClickShare)->", SyncFolder::ClickShare);
        return clicked("topBarBtnC Clicked (NOTHING)->", -1);
    }
    if (g.rightButton.contains(pos) && !s.busy())
        return clicked("topBarBtnR Clicked (ClickSettings)->", SyncFolder::ClickSettings);
    return clicked("rectTopBar Clicked (NOTHING)->", -1);
}
