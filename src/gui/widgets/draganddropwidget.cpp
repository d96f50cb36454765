/*
 * Accepts a dragged folder, shows a highlight while it hovers and reports its path through
 * droppedUrl. An accepted enter saves the style sheet and applies the drop style; the leave or
 * drop that follows puts the saved one back. A drag that does not start with a local directory is
 * not accepted and changes nothing.
 */
#include "gui/widgets/draganddropwidget.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "gui/widgets/styledpaint.h"

namespace {

// The local directory a drag carries as its first URL, or "" when the first
// URL is a file, not local, or missing.
QString firstDirectory(const QMimeData* data)
{
    if (!data->hasUrls() || data->urls().isEmpty())
        return QString();
    const QString path = data->urls().first().toLocalFile();
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : QString();
}

} // namespace

DragAndDropWidget::DragAndDropWidget(QWidget* parent)
    : QWidget(parent)
    , m_dropStyle(QStringLiteral(
          "QWidget #dropWidget {background-color: qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, "
          "stop:0 rgba(0, 196, 0, 255), stop:1 rgba(0, 236, 0, 255));}"
          "QWidget #statusGridContainer_2 {padding-top: 3px;padding-bottom: 3px;background-color: "
          "qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 rgba(0, 196, 0, 255), "
          "stop:1 rgba(0, 236, 0, 255));}"))
{
    setAcceptDrops(true);
}

// The name is read at each event, so one set after construction still counts.
bool DragAndDropWidget::ignoresDrags() const
{
    return objectName() == QLatin1String("centralWidget");
}

void DragAndDropWidget::applyStyle(const QString& style)
{
    setStyleSheet(style);
    repaint();
}

void DragAndDropWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (ignoresDrags())
        return;
    if (firstDirectory(event->mimeData()).isEmpty())
        return;
    // Saved before applyStyle, because setStyleSheet replaces the whole sheet and the old one
    // would be lost.
    m_savedStyle = styleSheet();
    applyStyle(m_dropStyle);
    event->acceptProposedAction();
}

void DragAndDropWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    if (!ignoresDrags())
        applyStyle(m_savedStyle);
}

void DragAndDropWidget::dropEvent(QDropEvent* event)
{
    if (ignoresDrags())
        return;
    // The normal look returns before droppedUrl is emitted, so the highlight does not linger while
    // directly connected receivers work.
    applyStyle(m_savedStyle);
    qDebug() << "urls from DragAndDropWidget!";
    const QString folder = firstDirectory(event->mimeData());
    if (!folder.isEmpty())
        emit droppedUrl(folder);
}

void DragAndDropWidget::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}
