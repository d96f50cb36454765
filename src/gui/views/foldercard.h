#ifndef FOLDERCARD_H
#define FOLDERCARD_H

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStyle>

class QPainter;
class QWidget;
class SyncFolder;

// The 100 x 100 tile that shows a sync folder in the grids and the settings
// dialog: its painting and the hit-test of its buttons. Both read the
// folder's card state in one go (SyncFolder::cardState).
class FolderCard
{
public:
    // Paints the card of `folder` into `rect`; *cursorShape (when given)
    // becomes the cursor the card wants (0 none, 13 the pointing hand).
    static void paint(SyncFolder* folder, QPainter* painter, QWidget* widget, const QRect& rect,
                      QStyle::State state, int* cursorShape);
    // What the strip of a folder listed but not synced says is wrong
    // (painted while the mouse is elsewhere); empty while it syncs.
    static QString standingCaption(const SyncFolder* folder);
    // The SyncFolder::ClickCode of the button at `pos`, or -1.
    static int editorEvent(const SyncFolder* folder, QPoint pos, const QRect& rect);
};

#endif // FOLDERCARD_H
