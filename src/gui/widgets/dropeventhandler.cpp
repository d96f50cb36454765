/*
 * Filters the events of watched widgets, choosing the handling by object name and then by event
 * type. Drops on the sync area and on the two drop targets leave as signals carrying local paths,
 * while the login area reports the pointer entering and leaving and opens the registration page on
 * a mouse press. The filter observes without consuming: its branches end in QObject::eventFilter,
 * which returns false, so the widget still gets the event. The block flag and the style strings
 * are shared by both drop targets.
 */
#include "gui/widgets/dropeventhandler.h"
#include "gui/widgets/linkopener.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "foundation/utils/constants.h"

namespace {

const char kGreen[] =
    "background-color: qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 rgba(0, 196, 0, 255), "
    "stop:1 rgba(0, 236, 0, 255));";
const char kRed[] =
    "background-color: qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 rgba(196, 0, 0, 255), "
    "stop:1 rgba(236, 0, 0, 255));";
const char kGrey[] =
    "background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(180, 180, 180, 255), "
    "stop:1 rgba(234, 234, 234, 255));";
const char kStatusPadding[] = "padding-top: 3px;padding-bottom: 3px;";

// These must equal the object names set on the widgets; an object with another name gets no
// special handling.
const QString kSyncDrop = QStringLiteral("syncDropWidget");
const QString kLoginArea = QStringLiteral("bottomLoginWidget");
const QString kDropWidget = QStringLiteral("dropWidget");
const QString kStatusDrop = QStringLiteral("statusGridContainer_2");

// The cast is unchecked, so callers may pass only DragEnter events. A drag without URLs is not
// accepted here.
void acceptUrls(QEvent* event)
{
    QDragEnterEvent* drag = static_cast<QDragEnterEvent*>(event);
    if (drag->mimeData()->hasUrls())
        drag->acceptProposedAction();
}

} // namespace

DropEventHandler::DropEventHandler(QObject* parent)
    : QObject(parent)
{
}

void DropEventHandler::setDropBlocked(int blocked)
{
    m_dropBlocked = blocked;
}

QStringList DropEventHandler::droppedPaths(const QDropEvent* event)
{
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    // Prepending reverses the list: URLs a, b, c come out as c, b, a. A URL that is not a local
    // file gives an empty string and keeps its place.
    for (const QUrl& url : urls)
        paths.prepend(url.toLocalFile());
    return paths;
}

// setStyleSheet replaces the whole sheet, so the status padding has to be part of all three styles
// or it would vanish with a colour change.
void DropEventHandler::setStylesFor(const QString& name)
{
    const QString prefix = name == kStatusDrop ? QString::fromLatin1(kStatusPadding) : QString();
    m_acceptStyle = prefix + QString::fromLatin1(kGreen);
    m_refuseStyle = prefix + QString::fromLatin1(kRed);
    m_idleStyle = prefix + QString::fromLatin1(kGrey);
}

bool DropEventHandler::eventFilter(QObject* obj, QEvent* event)
{
    const QString name = obj->objectName();
    if (name == kSyncDrop)
        return filterSyncDrop(obj, event);
    if (name == kLoginArea)
        return filterLoginArea(obj, event);
    // isWidgetType() backs the static_cast below. The styles are rebuilt on each event because the
    // previous one may have been for the other target.
    if ((name == kDropWidget || name == kStatusDrop) && obj->isWidgetType()) {
        setStylesFor(name);
        return filterDropTarget(static_cast<QWidget*>(obj), event);
    }
    return QObject::eventFilter(obj, event);
}

bool DropEventHandler::filterSyncDrop(QObject* obj, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        qDebug() << "tableevent: " << event << "obj: " << obj;
        acceptUrls(event);
        break;
    case QEvent::DragLeave:
        qDebug() << "event: " << event << "obj: " << obj;
        break;
    case QEvent::Drop:
        qDebug() << "From DropEventHandler!";
        emit sendDropFolderEvent(droppedPaths(static_cast<QDropEvent*>(event)));
        break;
    default:
        // Everything else (painting, resizing, clicks) goes on to the
        // widget: swallowing it left the drop area unpainted and dead.
        break;
    }
    return QObject::eventFilter(obj, event);
}

bool DropEventHandler::filterLoginArea(QObject* obj, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        qDebug() << "loginwidget: " << event << "obj: " << obj;
        emit sendLoginEvent(true);
        break;
    case QEvent::Leave:
        qDebug() << "loginwidget: " << event << "obj: " << obj;
        emit sendLoginEvent(false);
        break;
    case QEvent::MouseButtonPress:
        LinkOpener::open(QUrl(QStringLiteral("https://") + QV_WEB_SITE_HOST + QStringLiteral("/en/register")),
                         qobject_cast<QWidget*>(obj) ? static_cast<QWidget*>(obj)->window() : nullptr);
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}

bool DropEventHandler::filterDropTarget(QWidget* target, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        qDebug() << "widgetevent: " << event << "obj: " << target;
        // Blocking changes only the colour here: URLs are still accepted, so the Drop event
        // arrives and can reset the flag.
        target->setStyleSheet(m_dropBlocked != 0 ? m_refuseStyle : m_acceptStyle);
        acceptUrls(event);
        break;
    case QEvent::DragLeave:
        qDebug() << "widgetevent: " << event << "obj: " << target;
        target->setStyleSheet(m_idleStyle);
        break;
    case QEvent::Drop:
        target->setStyleSheet(m_idleStyle);
        // A refused drop uses up the block: with the flag at 1, this drop emits nothing and sets
        // it to 0, and the next one goes through unless setDropBlocked is called again.
        if (m_dropBlocked != 0) {
            m_dropBlocked = 0;
            break;
        }
        qDebug() << "From DropEventHandler!";
        emit sendDropEvent(droppedPaths(static_cast<QDropEvent*>(event)));
        break;
    default:
        break;
    }
    return QObject::eventFilter(target, event);
}
