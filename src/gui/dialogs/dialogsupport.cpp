#include "gui/dialogs/dialogsupport.h"

#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QHash>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QSpacerItem>
#include <QTimer>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace DialogSupport {

void setPixelFont(const QList<QWidget*>& widgets, int pixels, int weight, bool italic,
                  const QString& family)
{
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        if (!family.isEmpty())
            font.setFamily(family);
        font.setPixelSize(pixels);
        if (weight >= 0)
            font.setWeight(weight);
        font.setItalic(italic);
        widget->setFont(font);
    }
}

void styleHeaderStrip(QWidget* strip, QLabel* label, const QString& selector)
{
    strip->setStyleSheet(selector
                         + QStringLiteral(" {background-image: url(:/quorvel/resources/Icons for "
                                          "Quorvel/BlueTopLine.png); background-repeat: no-repeat;}"));
    strip->setFixedHeight(56);
    label->setStyleSheet(QStringLiteral("QLabel {color:white; background:transparent;}"));
}

QString webSitePage(const QString& path)
{
    QString page = path;
    if (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    return QStringLiteral("https://") + QV_WEB_SITE_HOST + QLatin1Char('/') + page;
}

QString richLink(const QString& url)
{
    const QString escaped = url.toHtmlEscaped();
    return QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped
        + QStringLiteral("</a>");
}

bool isSafeFolderName(const QString& name)
{
    return Utility::isSafePathComponent(name) && !name.trimmed().isEmpty();
}

void showAsPlainText(const QList<QLabel*>& labels)
{
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
}

} // namespace DialogSupport

namespace {

// The window a dialog belongs to: its parent's window when that is on the
// screen, else the program's main window when it is; null for neither.
const QWidget* anchorFor(const QWidget* dialog)
{
    const auto shown = [](const QWidget* window) {
        return window && window->isVisible() && !window->isMinimized();
    };
    if (const QWidget* parent = dialog->parentWidget()) {
        if (shown(parent->window()))
            return parent->window();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != dialog && qobject_cast<QMainWindow*>(top) && shown(top))
            return top;
    }
    return nullptr;
}

// The widths of the window manager's frame around the window's own area.
QMargins frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// A frame as window managers draw it: a title bar and even borders. Just
// after the window manager framed a window, or while a resize is under way,
// the frame a dialog holds mixes its old and new sizes (a side of some
// hundred pixels); nothing is placed by that. Null is no frame known.
bool plausibleFrame(const QMargins& frame)
{
    const auto small = [](int side) { return side >= 0 && side <= 64; };
    return !frame.isNull() && small(frame.left()) && small(frame.top()) && small(frame.right())
        && small(frame.bottom()) && frame.left() == frame.right();
}

// Places each dialog as it is shown; spontaneous shows (a window brought
// back from the task bar) leave it where the user had it. A dialog may
// still change its size while it is being shown, before its window appears
// (a message box fits itself to its wrapped text in its own show handling,
// which comes after this filter's): it is placed again for that size. A
// dialog whose contents fit it anew just after it appeared (an invitation's
// header, once its layout runs) is placed again too: until the window
// manager has told where it put the frame, the dialog's own idea of its
// place may still be the screen's corner, and a resize sends the window
// there. Later, a dialog that changes its size stays where the user has
// it.
class DialogPlacer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous() && isDialogWindow(watched)) {
                beingShown.append(static_cast<QWidget*>(watched));
                shownAt.insert(watched, QDateTime::currentMSecsSinceEpoch());
                DialogSupport::placeOnWindow(static_cast<QWidget*>(watched));
            }
            break;
        case QEvent::Resize:
            if (beingShown.contains(watched) && !onTheScreen(watched)) {
                DialogSupport::placeOnWindow(static_cast<QWidget*>(watched));
            } else if (beingShown.contains(watched) || (!event->spontaneous() && justShown(watched))) {
                // A window already on the screen is moved once the resize is
                // through: amid it, the move is undone by the resize.
                QPointer<QWidget> dialog = static_cast<QWidget*>(watched);
                QTimer::singleShot(0, dialog, [dialog]() { DialogSupport::placeOnWindow(dialog); });
            }
            break;
        case QEvent::ShowToParent:
            beingShown.removeAll(watched);
            break;
        case QEvent::Hide:
            beingShown.removeAll(watched);
            shownAt.remove(watched);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool isDialogWindow(QObject* object)
    {
        auto* dialog = qobject_cast<QDialog*>(object);
        return dialog && dialog->isWindow();
    }

    static bool onTheScreen(QObject* watched)
    {
        const QWindow* window = static_cast<QWidget*>(watched)->windowHandle();
        return window && window->isExposed();
    }

    bool justShown(QObject* watched) const
    {
        const auto it = shownAt.constFind(watched);
        return it != shownAt.constEnd() && QDateTime::currentMSecsSinceEpoch() - it.value() < kSettlingMs;
    }

    // How long after its show a dialog's own resize still places it.
    static constexpr qint64 kSettlingMs = 5000;
    // The dialogs between their show event and the end of their showing.
    QList<QPointer<QObject>> beingShown;
    // When each dialog on the screen was shown by the program.
    QHash<QObject*, qint64> shownAt;
};

} // namespace

void DialogSupport::placeOnWindow(QWidget* dialog)
{
    if (!dialog || !dialog->isWindow())
        return;
    const QWidget* window = anchorFor(dialog);
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    QMargins frame = frameOf(dialog);
    if (!plausibleFrame(frame) && window)
        frame = frameOf(window);
    if (!plausibleFrame(frame))
        frame = QMargins();
    QRect placed = QRect(QPoint(0, 0), dialog->size()).marginsAdded(frame);
    placed.moveCenter(window ? window->frameGeometry().center() : available.center());
    if (available.isValid()) {
        placed.moveLeft(qBound(available.left(), placed.left(),
                               qMax(available.left(), available.right() + 1 - placed.width())));
        placed.moveTop(qBound(available.top(), placed.top(),
                              qMax(available.top(), available.bottom() + 1 - placed.height())));
    }
    // move() places the frame's corner of a dialog not made yet. For a
    // dialog made, it places the dialog's own area at the corner plus the
    // frame the dialog holds (none before it is decorated, a mixed one amid
    // a resize): the area goes inside the frame assumed here. Moved, the
    // dialog also leaves out its own placing on its first show.
    QPoint corner = placed.topLeft();
    if (dialog->testAttribute(Qt::WA_WState_Created)) {
        const QMargins held = frameOf(dialog);
        corner += QPoint(frame.left() - held.left(), frame.top() - held.top());
    }
    dialog->move(corner);
}

void DialogSupport::fitTitle(QWidget* dialog)
{
    // Room for the window menu's icon and three buttons of a usual title bar,
    // in the bold face many window managers use for titles.
    const int buttons = 4 * 28;
    QFont title = QApplication::font("QWorkspaceTitleBar");
    title.setBold(true);
    const int needed = QFontMetrics(title).horizontalAdvance(dialog->windowTitle()) + buttons + 24;
    // A dialog that lays itself out only when asked for its size (an input
    // box) is asked now; its layout sets its least size, so the width goes
    // into the layout.
    dialog->minimumSizeHint();
    if (QLayout* layout = dialog->layout()) {
        const QMargins margins = layout->contentsMargins();
        layout->addItem(new QSpacerItem(needed - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                        QSizePolicy::Fixed));
    } else {
        dialog->setMinimumWidth(qMax(dialog->minimumWidth(), needed));
    }
}

namespace {

// The box the user is answering, when it is another window than this one.
QWidget* boxBeingAnswered(const QWidget* window)
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box)
        box = qobject_cast<QDialog*>(QApplication::activeWindow());
    return box && box != window->window() ? box : nullptr;
}

// Shows a window without taking the keyboard from a box the user is
// answering.
void showBesideAnswers(QWidget* window)
{
    QWidget* box = boxBeingAnswered(window);
    if (!box) {
        window->show();
        window->activateWindow();
        window->raise();
        return;
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Some window systems activate every window that appears all the same:
    // the keyboard goes back to the box, which stays on top.
    box->raise();
    box->activateWindow();
}

// How long an unasked box is watched once it is on the screen, how often
// it is looked at, and how many times it is shown anew.
const int kWatchMs = 30000;
const int kLookMs = 1000;
const int kMostShowsAgain = 3;

// Whether the program holds the window shown while the window system has
// it nowhere on the screen (not minimized by the user).
bool shownButNowhere(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return window->isVisible() && !window->isMinimized() && handle && !handle->isExposed();
}

// A window manager busy with the window a box belongs to may pass over the
// box's mapping, or withdraw it again (seen with the main window coming up
// as an invitation arrived): the program then holds the box shown, and each
// later show is nothing to it, while the user never sees it. Such a box,
// found off the screen at two looks in a row, is shown anew. The watch ends
// once the box has been on the screen for half a minute in all, or when the
// program hides it.
void watchUntilOnScreen(QWidget* window)
{
    // One watch at a time: a burst of invitations shows the box again and
    // again.
    const QString watchName = QStringLiteral("unaskedShowWatch");
    if (window->findChild<QTimer*>(watchName, Qt::FindDirectChildrenOnly))
        return;
    QPointer<QWidget> watched = window;
    auto* timer = new QTimer(window);
    timer->setObjectName(watchName);
    timer->setInterval(kLookMs);
    auto onScreen = std::make_shared<int>(0);
    auto nowhere = std::make_shared<int>(0);
    auto showsAgain = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [=]() {
        if (!watched || !watched->isVisible() || *onScreen * kLookMs >= kWatchMs || *showsAgain >= kMostShowsAgain) {
            timer->stop();
            timer->setObjectName(QString());
            timer->deleteLater();
            return;
        }
        if (!shownButNowhere(watched)) {
            ++*onScreen;
            *nowhere = 0;
            return;
        }
        if (++*nowhere < 2)
            return;
        *nowhere = 0;
        ++*showsAgain;
        qWarning().noquote() << "A box shown by itself is not on the screen, shown anew:"
                             << watched->windowTitle();
        watched->hide();
        showBesideAnswers(watched);
    });
    timer->start();
}

} // namespace

void DialogSupport::showUnasked(QWidget* window)
{
    watchUntilOnScreen(window);
    showBesideAnswers(window);
}

void DialogSupport::placeEveryDialog()
{
    static QPointer<DialogPlacer> placer;
    if (placer || !qApp)
        return;
    placer = new DialogPlacer(qApp);
    qApp->installEventFilter(placer);
}
