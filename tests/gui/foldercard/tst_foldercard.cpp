// The folder card: hit codes of its buttons by folder state, its texts and
// icon, the drive-error caption, and the pointing-hand cursor that must
// never be left behind.
#include <QPainter>
#include <QMenu>
#include <QToolTip>
#include <QtTest>

#include "cloud/cloudprofile.h"
#include "gui/views/cardcursor.h"
#include "gui/views/foldercard.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/syncfolderwidget.h"

namespace {

// The states a card is checked in, by name.
enum class Kind { ScheduledIdle, Live, Inactivated, Busy, Suggested, Followed, Offered, Removing, Aborting };

// Starts from an active folder on a schedule and changes just what the kind needs, so two kinds
// differ in as little as possible. The caller owns the result.
SyncFolder* makeFolder(Kind kind)
{
    SyncFolder* f = new SyncFolder(QStringLiteral("/home/u/Work"), QStringLiteral("vmos://Documents/Work"));
    f->setInactivated(false);
    f->setFolderSyncMode(0);
    switch (kind) {
    case Kind::ScheduledIdle: break;
    case Kind::Live: f->setFolderSyncMode(1); break;
    case Kind::Inactivated: f->setInactivated(true); break;
    // Status 3 stands here for a running sync. Statuses 5 and 6 further down are removing and
    // aborting, whose captions statusTexts() checks.
    case Kind::Busy: f->setStatus(3); break;
    case Kind::Suggested: f->setSuggested(true); break;
    // A followed share is type 2 with an owner. An offered one, below, is type 3 and inactivated,
    // as it is not synced yet.
    case Kind::Followed:
        f->setFolderType(2);
        f->setSharingUsername(QStringLiteral("bob"));
        break;
    case Kind::Offered:
        f->setFolderType(3);
        f->setInactivated(true);
        break;
    case Kind::Removing: f->setStatus(5); break;
    case Kind::Aborting: f->setStatus(6); break;
    }
    return f;
}

// Paints one card into a 100 by 100 image. The widget may be null when no mouse handling is
// wanted. The cursor value goes in and comes back changed, so a test can hand the same variable to
// several paints, as a grid does.
QImage paintCard(SyncFolder* folder, QWidget* widget, QStyle::State state, int* cursor)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn or compared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FolderCard::paint(folder, &painter, widget, QRect(0, 0, 100, 100), state, cursor);
    return image;
}

} // namespace

// Lets Kind be a column type in the test tables. It has to stand at global scope, after the enum
// and before its first use in QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestFolderCard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void hitCodes_data();
    void hitCodes();
    void statusTexts();
    void progressFigures_data();
    void progressFigures();
    void displayCloudPath_data();
    void displayCloudPath();
    void folderIcon_data();
    void folderIcon();
    void driveErrorCaptionWithoutDrive();
    void inactivatedCardIsDimmedAndLabelled();
    void cardWidgetWithoutFolder();
    void handCursorIsPoppedWhenTheCardGoes_data();
    void handCursorIsPoppedWhenTheCardGoes();
    void otherCardsDoNotTakeTheHandAway();
    void tipStaysHiddenUnderTheCardsMenu();
};

// Override cursors form a stack that belongs to the whole application, so a test that stops
// half-way would leave its hand cursor to the next one.
void TestFolderCard::cleanup()
{
    // Released first, so that CardCursor's own record agrees with the stack. The loop then pops
    // whatever else was pushed.
    CardCursor::instance()->release();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TestFolderCard::hitCodes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("code");
    // The buttons lie in a row near the top of the card, so these points share y = 15. The body
    // point is the middle of the card, where no button is.
    const QPoint left(15, 15), centre(50, 15), right(80, 15), body(50, 50);
    // The left button changes with the state: it starts a sync on an idle scheduled folder, stops
    // a live or busy one, and activates an inactivated one.
    QTest::newRow("left, scheduled idle") << Kind::ScheduledIdle << left << int(SyncFolder::ClickSync);
    QTest::newRow("left, live") << Kind::Live << left << int(SyncFolder::ClickInactivate);
    QTest::newRow("left, busy") << Kind::Busy << left << int(SyncFolder::ClickInactivate);
    QTest::newRow("left, inactivated") << Kind::Inactivated << left << int(SyncFolder::ClickActivate);
    QTest::newRow("centre, ordinary") << Kind::ScheduledIdle << centre << int(SyncFolder::ClickShare);
    // -1 means that no button was hit. A followed share cannot be shared on, so its centre button
    // is missing.
    QTest::newRow("centre, followed") << Kind::Followed << centre << -1;
    QTest::newRow("right, idle") << Kind::ScheduledIdle << right << int(SyncFolder::ClickSettings);
    QTest::newRow("right, busy") << Kind::Busy << right << -1;
    // x = 33 falls in the gap between the left and the centre button.
    QTest::newRow("between buttons") << Kind::ScheduledIdle << QPoint(33, 15) << -1;
    for (Kind k : {Kind::ScheduledIdle, Kind::Live, Kind::Followed, Kind::Suggested, Kind::Offered})
        QTest::newRow(qPrintable(QStringLiteral("body %1").arg(int(k)))) << k << body << -1;
    // A suggested folder gives the same answer on the left and on the right: both activate it.
    QTest::newRow("suggested, left") << Kind::Suggested << left << int(SyncFolder::ClickActivate);
    QTest::newRow("suggested, right") << Kind::Suggested << right << int(SyncFolder::ClickActivate);
    QTest::newRow("offered, centre") << Kind::Offered << centre << int(SyncFolder::ClickSyncFavorite);
    // A folder being removed or aborted must not take further clicks.
    QTest::newRow("removing") << Kind::Removing << left << -1;
    QTest::newRow("aborting") << Kind::Aborting << right << -1;
}

void TestFolderCard::hitCodes()
{
    QFETCH(Kind, kind);
    QFETCH(QPoint, pos);
    QScopedPointer<SyncFolder> folder(makeFolder(kind));
    // The position and the card's rectangle are in the same coordinates, so moving both by (300,
    // 200) below must not change the code.
    QTEST(FolderCard::editorEvent(folder.data(), pos, QRect(0, 0, 100, 100)), "code");
    // The same card anywhere in a grid answers the same.
    QTEST(FolderCard::editorEvent(folder.data(), pos + QPoint(300, 200), QRect(300, 200, 100, 100)), "code");
}

void TestFolderCard::statusTexts()
{
    QScopedPointer<SyncFolder> folder(makeFolder(Kind::Live));
    // An idle folder has no status line.
    QCOMPARE(folder->cardTexts().at(0), QString());
    // Queued for a new pass: the listing of the last one no longer counts.
    folder->setHotsyncPending(0);
    folder->setStatus(1);
    // Each step of the animation changes the number of dots, going round from three back to one.
    // That is why the expected texts below end in one, two, three and again one dot.
    folder->advanceBusyAnimation();
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Queued."));
    // The call itself ends the queued state, even with no folder to name: the text moves on to
    // indexing.
    folder->setCurrentRemoteFolder(nullptr);
    folder->advanceBusyAnimation();
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Indexing.."));
    folder->setRemoteFetchComplete();
    folder->advanceBusyAnimation();
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Syncing..."));
    // A pending analysis goes before the sync text, though the listing is still complete.
    folder->incrementHotsyncAnalyses();
    folder->advanceBusyAnimation();
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Searching."));
    folder->decrementHotsyncAnalyses();
    // The sync state 8 wins over status 1, which is still set from above.
    folder->setSyncState(8);
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Paused!"));
    // Now the status wins: removing and aborting are shown although the folder is still paused.
    // Their dots are fixed and do not move with the animation.
    folder->setStatus(5);
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Removing..."));
    folder->setStatus(6);
    QCOMPARE(folder->cardTexts().at(0), QStringLiteral("Aborting sync..."));
}

void TestFolderCard::progressFigures_data()
{
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("percent");
    // The share already done: (1000 - 250) / 1000 = 75%.
    QTest::newRow("quarter left") << qint64(1000) << qint64(250) << "75%";
    // At either end no percentage is shown, neither 100% nor 0%. With a total of zero there is
    // nothing to divide by, so the text stays empty as well.
    QTest::newRow("nothing left") << qint64(1000) << qint64(0) << "";
    QTest::newRow("all left") << qint64(1000) << qint64(1000) << "";
    QTest::newRow("no bytes") << qint64(0) << qint64(0) << "";
}

void TestFolderCard::progressFigures()
{
    QFETCH(qint64, totalBytes);
    QFETCH(qint64, remaining);
    QScopedPointer<SyncFolder> folder(makeFolder(Kind::Busy));
    // Ten requests are added and six finished. The card shows the one under way, so the count
    // reads 6 + 1 = 7 of 10.
    for (int i = 0; i < 10; ++i)
        folder->incrementRequestCounters();
    for (int i = 0; i < 6; ++i)
        folder->decrementRequestCounters(false);
    folder->addRequestBytes(totalBytes);
    folder->setRemainingBytes(remaining);
    QCOMPARE(folder->cardTexts().at(2), QStringLiteral("7/10"));
    QTEST(folder->cardTexts().at(1), "percent");
}

void TestFolderCard::displayCloudPath_data()
{
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    // The scheme is replaced by the drive's display name. For a followed share the scheme stays
    // and the owner's name is put in after it, with a slash at the end.
    QTest::newRow("own drive") << "vmos://Documents/Work" << 0 << "Cloud Drive/Documents/Work";
    QTest::newRow("followed") << "Favorites://Team" << 2 << "Favorites://bob/Team/";
    QTest::newRow("no scheme") << "Plain" << 0 << "Cloud Drive/Plain";
}

void TestFolderCard::displayCloudPath()
{
    QFETCH(QString, cloudPath);
    QFETCH(int, type);
    SyncFolder folder(QStringLiteral("/home/u/x"), cloudPath);
    folder.setFolderType(type);
    // Set for the folders of type 0 too, where the owner must not turn up in the path.
    folder.setSharingUsername(QStringLiteral("bob"));
    QTEST(folder.displayCloudPath(), "shown");
}

void TestFolderCard::folderIcon_data()
{
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<int>("type");
    // As the row names tell, favoriteType is 0 for read, 1 for create and 2 for update, mode is 0
    // for up, 1 for down and 2 for both ways, and method is 0 for scheduled and 1 for live.
    QTest::addColumn<int>("favoriteType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("icon");
    const QString I = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
    // For folder type 1 the folder's name picks the icon. The Quorvel folder two lines down
    // differs in name and gets another one.
    QTest::newRow("movies") << "vmos://Documents/Movies" << 1 << 0 << 2 << 1 << ":/resources/folder_movie.png";
    QTest::newRow("default") << "vmos://Documents/Quorvel" << 1 << 0 << 0 << 1 << I + "quorvelFolder_48.png";
    QTest::newRow("followed create down") << "Favorites://T" << 2 << 1 << 1 << 1 << I + "folder_favplusD48.png";
    QTest::newRow("followed update both") << "Favorites://T" << 2 << 2 << 2 << 0 << I + "folder_favcollabB48.png";
    QTest::newRow("followed read down") << "Favorites://T" << 2 << 0 << 1 << 1 << I + "folder_favD48.png";
    // An offered share has its own icons for some modes. With upload it has none and falls back to
    // the ordinary folder icon of that direction.
    QTest::newRow("offered create down") << "Favorites://T" << 3 << 1 << 1 << 1 << I + "folder_fav_wsplus_48.png";
    QTest::newRow("offered upload falls through")
        << "Favorites://T" << 3 << 2 << 0 << 0 << I + "folderU_48.png";
    // The camera icon needs live syncing: on a schedule a camera folder looks like any other that
    // uploads.
    QTest::newRow("scheduled camera") << "vmos://Documents/Pictures/iPhone Camera" << 0 << 0 << 0 << 0
                                      << I + "folderU_48.png";
    QTest::newRow("live camera") << "vmos://Documents/Pictures/Android Camera" << 0 << 0 << 2 << 1
                                 << I + "icon_camera48_updown.png";
    QTest::newRow("live ordinary") << "vmos://Documents/Work" << 0 << 0 << 1 << 1 << I + "folderD_48.png";
}

void TestFolderCard::folderIcon()
{
    QFETCH(QString, cloudPath);
    QFETCH(int, type);
    QFETCH(int, favoriteType);
    QFETCH(int, mode);
    QFETCH(int, method);
    QFETCH(QString, icon);
    SyncFolder folder(QStringLiteral("/home/u/x"), cloudPath);
    folder.setFolderType(type);
    folder.setFavoriteType(favoriteType);
    folder.setFolderMode(mode);
    folder.setFolderSyncMode(method);
    const QImage expected(icon);
    // A misspelt resource path gives a null image, which could compare equal to a missing icon and
    // let the test pass.
    QVERIFY(!expected.isNull());
    // Both sides are brought to one format first, so that the comparison is about pixels and not
    // about how they are stored.
    QCOMPARE(folder.folderIcon().toImage().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

void TestFolderCard::driveErrorCaptionWithoutDrive()
{
    CloudProfile::instance()->clear();
    // No drive has this scheme, so the caption has to be drawn without a drive to look up.
    SyncFolder folder(QStringLiteral("/home/u/x"), QStringLiteral("nosuchdrive://Work"));
    folder.setInactivated(false);
    // State 9 calls up the drive-error caption. The second picture differs in this one value, so a
    // differing pixel in the strip must come from it.
    folder.setSyncState(9);
    int cursor = 0;
    const QImage withError = paintCard(&folder, nullptr, QStyle::State(), &cursor);
    folder.setSyncState(0);
    const QImage without = paintCard(&folder, nullptr, QStyle::State(), &cursor);
    // The caption is drawn near the top (it needs no drive to name).
    bool differs = false;
    for (int y = 6; y < 22 && !differs; ++y)
        for (int x = 0; x < 100 && !differs; ++x)
            differs = withError.pixel(x, y) != without.pixel(x, y);
    QVERIFY(differs);

    QString sysname;
    // Adds a drive that holds more than its quota, 20 against 10.
    CloudProfile::instance()->updateDriveFromXML(
        "<a><drive><sysname>full</sysname><currentSize>20</currentSize><quotaLimit>10</quotaLimit></drive></a>",
        sysname);
    SyncFolder full(QStringLiteral("/home/u/y"), QStringLiteral("full://Work"));
    full.setSyncState(9);
    // The picture is not compared: the point is that painting gets through when the drive is
    // known.
    paintCard(&full, nullptr, QStyle::State(), &cursor);
    // The profile is shared by the whole program, so the made-up drive is taken out again.
    CloudProfile::instance()->clear();
}

void TestFolderCard::inactivatedCardIsDimmedAndLabelled()
{
    QScopedPointer<SyncFolder> folder(makeFolder(Kind::Inactivated));
    int cursor = 0;
    const QImage image = paintCard(folder.data(), nullptr, QStyle::State(), &cursor);
    // Dashed frame: along the top edge of the frame some pixels are grey and
    // some are white.
    int grey = 0, white = 0;
    // Samples 80 pixels along one row. A solid line would give just grey and a missing one just
    // white, so both must turn up more than ten times.
    for (int x = 10; x < 90; ++x) {
        const QColor c = image.pixelColor(x, 5);
        (c.value() < 240 ? grey : white)++;
    }
    QVERIFY(grey > 10);
    QVERIFY(white > 10);
    // The grey "Inactive" plate over the top strip.
    const QColor plate = image.pixelColor(20, 8);
    // Darker than white and with red close to blue, which makes it grey and not a tinted plate.
    QVERIFY2(plate.value() < 250 && qAbs(plate.red() - plate.blue()) < 10, qPrintable(plate.name()));
    // Painted without the mouse over it, so no cursor is asked for.
    QCOMPARE(cursor, 0);
}

void TestFolderCard::cardWidgetWithoutFolder()
{
    SyncFolderWidget widget;
    QCOMPARE(widget.sizeHint(), QSize(100, 100));
    widget.resize(100, 100);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Drawn without the window background flag. Otherwise the widget's own background would fill
    // the image and hide whether the card painted anything.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // A sample every nine pixels, 12 by 12 points, is enough to notice a card.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    QScopedPointer<SyncFolder> folder(makeFolder(Kind::ScheduledIdle));
    widget.setSyncFolder(folder.data());
    QCOMPARE(widget.sizeHint(), QSize(100, 100));
    widget.render(&image);
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    // The folder is declared after the widget and so is destroyed before it. The widget must let
    // go of it first.
    widget.setSyncFolder(nullptr);
}

void TestFolderCard::handCursorIsPoppedWhenTheCardGoes_data()
{
    QTest::addColumn<QString>("how");
    // These are the ways a hovered card can go away. Just the first one paints again; the others
    // must pop the cursor with no further paint to help.
    QTest::newRow("mouse leaves the button") << "repaint";
    QTest::newRow("view hidden (tab switched)") << "hide";
    QTest::newRow("view destroyed") << "destroy";
    QTest::newRow("folder removed") << "removeFolder";
    QTest::newRow("mouse leaves the view") << "leave";
}

void TestFolderCard::handCursorIsPoppedWhenTheCardGoes()
{
    QFETCH(QString, how);
    // On the heap, because one of the rows deletes it in the middle of the test.
    QWidget* view = new QWidget;
    view->resize(200, 200);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    SyncFolder* folder = makeFolder(Kind::ScheduledIdle);
    QCursor::setPos(view->mapToGlobal(QPoint(15, 15)));
    // Moving the pointer goes through the window system and may take a moment, so the position is
    // waited for. (15, 15) lies on the left button.
    QTRY_COMPARE(view->mapFromGlobal(QCursor::pos()), QPoint(15, 15));

    int cursor = 0;
    paintCard(folder, view, QStyle::State_MouseOver, &cursor);
    QCOMPARE(cursor, int(Qt::PointingHandCursor));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Painting the hovered card again pushes nothing more.
    paintCard(folder, view, QStyle::State_MouseOver, &cursor);

    if (how == QLatin1String("repaint")) {
        // Still on the card, but below the buttons, where the hand must not show.
        QCursor::setPos(view->mapToGlobal(QPoint(50, 60)));
        QTRY_COMPARE(view->mapFromGlobal(QCursor::pos()), QPoint(50, 60));
        paintCard(folder, view, QStyle::State_MouseOver, &cursor);
        QCOMPARE(cursor, 0);
    } else if (how == QLatin1String("hide")) {
        view->hide();
    } else if (how == QLatin1String("destroy")) {
        delete view;
        view = nullptr;
    } else if (how == QLatin1String("removeFolder")) {
        // Set to null afterwards, so the delete at the end does nothing. The same goes for the
        // view above.
        delete folder;
        folder = nullptr;
    } else {
        QEvent leave(QEvent::Leave);
        // Delivered directly and not through the queue, so the cursor has to be restored by the
        // time this returns.
        QCoreApplication::sendEvent(view, &leave);
    }
    // Null means that the stack is empty. One pop would not be enough if the second paint of the
    // hovered card had pushed again.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!CardCursor::instance()->isPushed());
    delete folder;
    delete view;
}

void TestFolderCard::otherCardsDoNotTakeTheHandAway()
{
    QWidget view;
    // Wide enough for a second 100 pixel cell beside the hovered one.
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScopedPointer<SyncFolder> hovered(makeFolder(Kind::ScheduledIdle));
    QScopedPointer<SyncFolder> other(makeFolder(Kind::Live));
    QCursor::setPos(view.mapToGlobal(QPoint(15, 15)));
    QTRY_COMPARE(view.mapFromGlobal(QCursor::pos()), QPoint(15, 15));
    int shared = 0; // the grid's delegates share one value
    paintCard(hovered.data(), &view, QStyle::State_MouseOver, &shared);
    QVERIFY(QGuiApplication::overrideCursor());
    // The next cell of the same grid, not under the mouse, paints after it.
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The cell lies outside the 100 by 100 image, so nothing of it is visible. What counts is its
    // effect on the shared cursor value and on the hand.
    FolderCard::paint(other.data(), &painter, &view, QRect(100, 0, 100, 100), QStyle::State(), &shared);
    // Ended here because the same image is painted on again below, and a paint device takes one
    // painter at a time.
    painter.end();
    QVERIFY(QGuiApplication::overrideCursor());
    // A second view showing the same folder without the mouse: still there.
    SyncFolderWidget second;
    second.setSyncFolder(hovered.data());
    second.resize(100, 100);
    second.render(&image);
    QVERIFY(QGuiApplication::overrideCursor());
    // Only one push happened: one pop clears it.
    CardCursor::instance()->release();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestFolderCard::tipStaysHiddenUnderTheCardsMenu()
{
    QWidget view;
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScopedPointer<SyncFolder> folder(makeFolder(Kind::ScheduledIdle));
    // A point on the card's body, away from the buttons, so that the tip is tested and not the
    // hand.
    QCursor::setPos(view.mapToGlobal(QPoint(50, 80)));
    QTRY_COMPARE(view.mapFromGlobal(QCursor::pos()), QPoint(50, 80));
    int shape = 0;
    // Hovered, the card shows where its folder lies.
    paintCard(folder.data(), &view, QStyle::State_MouseOver, &shape);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("Cloud Drive/")));
    // Its menu opens where the mouse is; the repaints under it bring no tip.
    QMenu menu;
    menu.addAction(QStringLiteral("Sync now"));
    // popup() returns at once, unlike exec(), so the test can go on painting while the menu is
    // open.
    menu.popup(QCursor::pos());
    QTRY_VERIFY(QApplication::activePopupWidget());
    paintCard(folder.data(), &view, QStyle::State_MouseOver, &shape);
    QTRY_VERIFY(!QToolTip::isVisible());
    // Painted once more with the tip already hidden: a repaint under the open menu must not bring
    // it back. The short wait that follows gives a delayed tip the chance to appear before the
    // check.
    paintCard(folder.data(), &view, QStyle::State_MouseOver, &shape);
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
    menu.close();
    CardCursor::instance()->release();
}

QTEST_MAIN(TestFolderCard)
#include "tst_foldercard.moc"
