/*
 * Paints the given folder's card over the widget's whole area through FolderCard, or a plain
 * widget while no folder is set. The folder is not owned: it must stay alive while set here, or be
 * replaced by null first.
 */
#include "gui/widgets/syncfolderwidget.h"

#include <QPainter>

#include "gui/views/foldercard.h"
#include "records/syncfolder/syncfolder.h"

SyncFolderWidget::SyncFolderWidget(QWidget* parent)
    : QWidget(parent)
{
}

void SyncFolderWidget::setSyncFolder(SyncFolder* folder)
{
    m_folder = folder;
}

QSize SyncFolderWidget::sizeHint() const
{
    return SyncFolder::cardSize();
}

void SyncFolderWidget::paintEvent(QPaintEvent* event)
{
    if (!m_folder) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    FolderCard::paint(m_folder, &painter, this, QRect(0, 0, width(), height()), QStyle::State(), &m_cursorShape);
}
