#ifndef FOLLOWTHROUGHTAB_H
#define FOLLOWTHROUGHTAB_H

// A followed share taken up as the user does it in the real window: the
// Following tab picked, a click on its tile's Sync strip, and the proposed
// place accepted in the dialog that asks for it; or a tile's menu, opened
// with a right click, and one of its entries clicked. Header only.

#include "../gui/dialogs/dialogtesting.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodel.h"
#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "records/syncfolder/syncfolder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace FollowThroughTab {

// The signed-in user's sync folder of a followed share; null when none.
inline SyncFolder* followedFolder(SyncManager* window)
{
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder && folder->folderType() == 2)
            return folder;
    }
    return nullptr;
}

// The Following tab brought up by a click on its tab, its list asked for
// again and answered; null when the list never came.
inline TabControllerFollowing* freshTab(SyncManager* window)
{
    TabControllerFollowing* following = window->findChild<TabControllerFollowing*>();
    if (!following)
        return nullptr;
    QTabWidget* tabs = window->form()->mainPageTab;
    const int index = tabs->indexOf(window->form()->followPage);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
    if (tabs->currentIndex() != index)
        return nullptr;
    following->refresh();
    if (!QTest::qWaitFor([following]() { return following->followModel()->folderCount() > 0 && !following->isLoading(); },
                         20000))
        return nullptr;
    return following;
}

// Where a click on the folder's tile in the view lands on its button strip
// (the top of the card); an invalid point when the view shows no such tile.
inline QPoint tileStrip(QTableView* view, const SyncFolder* folder)
{
    auto* model = qobject_cast<FolderModel*>(view->model());
    if (!model || !folder)
        return QPoint(-1, -1);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->folderAtCell(row, column) != folder)
                continue;
            const QRect tile = view->visualRect(model->index(row, column));
            return QPoint(tile.center().x(), tile.top() + 12);
        }
    }
    return QPoint(-1, -1);
}

// Opens the folder's tile menu with a right click and clicks its entry of
// that text; false when no menu came up or it held no such entry.
inline bool pickFromTileMenu(QTableView* view, const SyncFolder* folder, const QString& entry)
{
    const QPoint at = tileStrip(view, folder);
    if (at.x() < 0)
        return false;
    bool picked = false;
    bool gaveUp = false;
    std::function<void(int)> answer = [&](int triesLeft) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [&answer, triesLeft]() { answer(triesLeft - 1); });
            else
                gaveUp = true;
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == entry && action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                picked = true;
            }
        }
        if (!picked)
            menu->close();
    };
    QTimer::singleShot(10, [&answer]() { answer(1500); });
    // The menu runs its own loop until it is answered.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return QTest::qWaitFor([&]() { return picked || gaveUp; }, 60000) && picked;
}

// Syncs the first share the tab lists where the dialog proposes; the sync
// folder made, or null.
inline SyncFolder* syncFirstShare(SyncManager* window)
{
    TabControllerFollowing* following = freshTab(window);
    if (!following || following->followModel()->folderCount() == 0)
        return nullptr;
    DialogTesting::whenShown<AddNewFolderDialog>([](AddNewFolderDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    // The tile's Sync strip.
    QTableView* view = following->tableView();
    const QPoint at = tileStrip(view, following->followModel()->folderAt(0));
    if (at.x() < 0)
        return nullptr;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (!QTest::qWaitFor([window]() { return followedFolder(window) != nullptr; }, 20000))
        return nullptr;
    return followedFolder(window);
}

} // namespace FollowThroughTab

#endif // FOLLOWTHROUGHTAB_H
