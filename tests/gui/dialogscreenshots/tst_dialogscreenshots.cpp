// Every dialog shown on a real X server (Xvfb, the xcb platform) in a state
// a user meets, and saved as the screen shows it under screenshots/ in the
// build folder, for a person to look at. Each opens over the middle of the
// main window, wholly on the screen.

#include "../../api/apioperations/emulatorsession.h"
#include "../screenshots/xserver.h"
#include "../../support/sampleoptions.h"

#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/dialogs/devicenamedialog.h"
#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/helpdialog.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/passwordinputdialog.h"
#include "gui/dialogs/remotedialog.h"
#include "gui/dialogs/removefolderdialog.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/dialogs/syncfoldernotfounddialog.h"
#include "gui/dialogs/updatedialog.h"
#include "gui/widgets/linkopener.h"
#include "gui/widgets/uiutility.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QMessageBox>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "../../support/screenshotfiles.h"

namespace {

// Where a dialog's frame belongs: over the middle of the window's frame,
// moved the least that keeps it wholly on the screen.
QRect expectedFrame(const QWidget* dialog, const QWidget* window)
{
    // Only this area counts as the screen here. It leaves out space that the window system reports
    // as reserved, for instance for a panel.
    const QRect available = window->screen()->availableGeometry();
    // Only the size is taken from the dialog, so the result does not depend on where the dialog
    // stands now.
    QRect frame(QPoint(0, 0), dialog->frameGeometry().size());
    frame.moveCenter(window->frameGeometry().center());
    // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1279 a frame
    // 400 wide may start at 880 at most and then covers 880 to 1279. The frame must fit the area,
    // or the upper bound falls below the lower one.
    frame.moveLeft(qBound(available.left(), frame.left(), available.right() + 1 - frame.width()));
    frame.moveTop(qBound(available.top(), frame.top(), available.bottom() + 1 - frame.height()));
    return frame;
}

// Where the dialog stands against where it belongs. A window manager's frame
// is reckoned before the dialog has one of its own: a few pixels off are
// allowed for that.
bool placedAsExpected(const QWidget* dialog, const QWidget* window)
{
    // The offsets across and down are added: 2 and 2 pass, 3 and 2 do not. The size needs no
    // check, since expectedFrame works from the dialog's own current size.
    return (dialog->frameGeometry().topLeft() - expectedFrame(dialog, window).topLeft()).manhattanLength() <= 4;
}

// Gives the text for a failed placement check: the frame's real corner and size, then the corner
// expectedFrame asks for.
QString placement(const QWidget* dialog, const QWidget* window)
{
    const QRect is = dialog->frameGeometry();
    const QRect expected = expectedFrame(dialog, window);
    return QStringLiteral("at %1,%2 %3x%4, expected at %5,%6")
        .arg(is.x()).arg(is.y()).arg(is.width()).arg(is.height()).arg(expected.x()).arg(expected.y());
}

// Shows the dialog, lets it settle, takes it off the screen and saves it;
// the picture must have the window's size and more than a flat colour, and
// the dialog must stand where expectedFrame says, wholly on the screen.
#define SHOOT(dialog, name)                                                                                   \
    do {                                                                                                      \
        (dialog)->show();                                                                                     \
        QVERIFY(QTest::qWaitForWindowExposed(dialog));                                                        \
        QTest::qWait(200);                                                                                    \
        const QImage shot = (dialog)->windowHandle()->screen()->grabWindow((dialog)->winId()).toImage();     \
        QVERIFY(shot.save(shotPath(name)));                                                                   \
        QCOMPARE(shot.size(), (dialog)->size() * (dialog)->devicePixelRatioF());                              \
        QVERIFY2(colourCount(shot) > 8, "nothing drawn");                                                     \
        QTRY_VERIFY2(placedAsExpected(dialog, &window), qPrintable(placement(dialog, &window)));             \
        QVERIFY((dialog)->screen()->availableGeometry().contains((dialog)->frameGeometry()));                 \
    } while (0)

// The box LinkOpener shows for a link that nothing opened.
QMessageBox* notOpenedBox(const char* objectName)
{
    // LinkOpener::open gives back no pointer to its box, so the box is looked up by object name
    // among the top-level windows. Hidden ones are passed over. A widget of that name that is no
    // message box gives null, just as no match does, and the caller checks for that.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(objectName) && top->isVisible())
            return qobject_cast<QMessageBox*>(top);
    }
    return nullptr;
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in the order declared. They share one
// main window, one signed-in client and one user, so a slot that moves the window has to put it
// back. SHOOT refers to the window by its member name and therefore works only inside these slots.
class TestDialogScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void small();
    void removeFolder();
    void options();
    void selectFolder();
    void folderSettings();
    void update();
    void nearTheScreensEdge();
    void linksNothingOpened();
    void wrappedMessageBox();

private:
    // The main window the dialogs belong to, away from the screen's middle.
    QMainWindow window;
    // Declared before the client that is made from it: members are destroyed in reverse order, so
    // the client goes first and the session after it.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    User user;
};

// Sets up what the slots share. If a check fails here, Qt Test runs none of them.
void TestDialogScreenshots::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.2"));
    // Turns the standard locations into test ones, so that files kept there do not mix with those
    // of whoever runs the test. It comes before the session and the client are started.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(session.start());
    // Documents gets exactly two folders. selectFolder waits for a count of two below the tree's
    // current item, so a change here has to be matched there.
    for (const char* path : {"vmos://Documents/Photos", "vmos://Documents/Work", "vmos://Music", "vmos://Videos"})
        QVERIFY(!session.emu.makeFolder(session.user, QString::fromLatin1(path)).isEmpty());
    client = session.newClient();
    QVERIFY(session.signIn(*client));
    // As the program's main window does when it is built.
    DialogSupport::placeEveryDialog();
    window.setWindowTitle(QStringLiteral("Quorvel Sync"));
    window.resize(630, 560);
    // nearTheScreensEdge moves the window back to this same point; keep the two in step.
    window.move(40, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// SHOOT leaves its dialog open, so the earlier ones stay up until the slot returns. A failed check
// inside SHOOT returns from the slot at once, and the pictures after it are not taken.
void TestDialogScreenshots::small()
{
    HelpDialog about(0, QString(), QString(), QString());
    SHOOT(&about, QStringLiteral("helpdialog"));
    HelpDialog updated(1, QString(), QString(), QString());
    SHOOT(&updated, QStringLiteral("helpdialog_updated"));
    DriveAlmostFullDialog full(nullptr, QStringLiteral("Not enough available space"),
                               QStringLiteral("Photos needs 2.4 GB but only 1.1 GB is free."),
                               QStringLiteral("<a href=\"https://www.quorvel.example/en/getmorespace?o=cs_df_b\">"
                                              "Get More Storage Now!</a>"));
    SHOOT(&full, QStringLiteral("drivealmostfulldialog"));
    SyncFolderNotFoundDialog missing;
    missing.setFolder(QStringLiteral("Photos"), QStringLiteral("/home/anna/Photos"));
    SHOOT(&missing, QStringLiteral("syncfoldernotfounddialog"));
    RemoteDialog remote(nullptr, QStringLiteral("Your device \"Office\" added the folder Photos. Do you want to "
                                                "sync it on this computer too?"),
                        QStringLiteral("New sync folder from another device"), QString(), false,
                        QStringLiteral("Photos"), true);
    SHOOT(&remote, QStringLiteral("remotedialog"));
    PasswordInputDialog password(client.get(), QStringLiteral("1"), QStringLiteral("Holiday"),
                                 QStringLiteral("olle"), true);
    SHOOT(&password, QStringLiteral("passwordinputdialog"));
    DeviceNameDialog device(&user, true);
    SHOOT(&device, QStringLiteral("devicenamedialog"));
    SyncFolder music(QString(), QStringLiteral("vmos://Documents/Music"));
    // The dialog is handed a pointer to the folder. The folder is declared first and so outlives
    // it.
    AddNewFolderDialog add(&user, &music);
    SHOOT(&add, QStringLiteral("addnewfolderdialog"));
}

void TestDialogScreenshots::removeFolder()
{
    SyncFolder pictures(QStringLiteral("/home/anna/Pictures"), QStringLiteral("vmos://Documents/Pictures"));
    RemoveFolderDialog ordinary(&pictures);
    SHOOT(&ordinary, QStringLiteral("removefolderdialog"));
    SyncFolder home(QStringLiteral("/home/anna/Quorvel"), QStringLiteral("vmos://Sync/Quorvel"));
    // The type is set before the dialog is built from the folder.
    home.setFolderType(1);
    RemoveFolderDialog fixed(&home);
    SHOOT(&fixed, QStringLiteral("removefolderdialog_default"));
}

void TestDialogScreenshots::options()
{
    Options dialog(client.get(), nullptr, QString());
    // Fills the dialog before it is shown, so that the picture has the sample values in it.
    applySampleSettings(dialog);
    SHOOT(&dialog, QStringLiteral("options"));
}

void TestDialogScreenshots::selectFolder()
{
    SelectFolderDialog dialog(SelectFolderDialog::FolderPair, client.get(), &user, QDir::homePath(), QString(),
                              QStringLiteral("en"));
    // Shown ahead of SHOOT because the tree has to be filled and opened out first. The second
    // show() in SHOOT does nothing to a dialog already visible.
    dialog.show();
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
    // The list arrives some time after the dialog is shown. The wait ends once there is a current
    // item to expand, or fails after ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible() && tree->currentItem(), 10000);
    tree->currentItem()->setExpanded(true);
    // Without this wait the picture could show the branch before its two folders have come.
    QTRY_VERIFY_WITH_TIMEOUT(tree->currentItem()->childCount() == 2, 10000);
    SHOOT(&dialog, QStringLiteral("selectfolderdialog"));

    // The name box of a new cloud folder is wide enough for its whole title,
    // and opens over the chooser that asks.
    QString title;
    int width = 0;
    int titleWidth = 0;
    // Starts far out of range, so the check at the end cannot pass unless the timer has really
    // measured the box.
    QPoint gap(1000, 1000);
    QTimer poll;
    // A modal box can hold up click() in an event loop of its own until it is closed. The timer
    // still fires inside that loop, so it measures, saves and closes the box. The locals it
    // captures by reference live until the slot ends.
    connect(&poll, &QTimer::timeout, this, [&]() {
        // The cast gives null both when no modal window is up and when it is another kind, and the
        // timer then tries again.
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!input || !input->isVisible())
            return;
        poll.stop();
        title = input->windowTitle();
        width = input->width();
        // The title is drawn by the window's frame and not by the dialog, so its width is reckoned
        // here from a bold title bar font.
        QFont bold = QApplication::font("QWorkspaceTitleBar");
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        gap = input->frameGeometry().center() - dialog.frameGeometry().center();
        input->windowHandle()->screen()->grabWindow(input->winId()).save(shotPath(QStringLiteral("selectfolder_newfolder")));
        // Cancels the box, which lets the click return without a folder name being accepted.
        input->reject();
    });
    // Must run before the click, which may not return while the box is open.
    poll.start(100);
    dialog.findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton"))->click();
    QTRY_COMPARE(title, QStringLiteral("Create New Remote Folder"));
    // The box must exceed the title by 4 * 28 = 112 pixels: a title of 180 needs a width of at
    // least 292.
    QVERIFY2(width >= titleWidth + 4 * 28, qPrintable(QStringLiteral("%1 for a title of %2").arg(width).arg(titleWidth)));
    QVERIFY2(gap.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(gap.x()).arg(gap.y())));
}

void TestDialogScreenshots::folderSettings()
{
    SyncFolder music(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    music.setInactivated(false);
    // The two dialogs show the same folder and differ only in the last argument.
    FolderSettingsDialog settings(&music, client.get(), &user, false);
    SHOOT(&settings, QStringLiteral("foldersettingsdialog"));
    FolderSettingsDialog added(&music, client.get(), &user, true);
    SHOOT(&added, QStringLiteral("foldersettingsdialog_add"));
}

void TestDialogScreenshots::update()
{
    // Passed to the first dialog only; the second is built without a checksum and with shorter
    // notes.
    const QString checksum(64, QLatin1Char('a'));
    Updatedialog offer(QStringLiteral("en"), QStringLiteral("1.10.0"),
                       QStringLiteral("https://www.quorvel.example/sync/packages/quorvel-sync-1.10.0.run"),
                       QStringLiteral("What is new:\n- Faster uploads\n- Clearer messages"), client.get(), false,
                       nullptr, checksum);
    SHOOT(&offer, QStringLiteral("updatedialog"));
    Updatedialog manual(QStringLiteral("en"), QStringLiteral("1.10.0"),
                        QStringLiteral("https://www.quorvel.example/sync/packages/quorvel-sync-1.10.0.run"),
                        QStringLiteral("What is new"), client.get(), false, nullptr, QString());
    SHOOT(&manual, QStringLiteral("updatedialog_manual"));
}

void TestDialogScreenshots::nearTheScreensEdge()
{
    // With the window at the screen's lower right corner the dialog is moved
    // in, never cut off by the screen's edge.
    const QRect available = window.screen()->availableGeometry();
    // The window is 630 by 560, so its middle falls about 15 pixels past the right edge and 80
    // below the bottom. A dialog centred on it has to be moved in both ways.
    window.move(available.right() - 300, available.bottom() - 200);
    // A move is carried out by the window system in its own time, so the new place is waited for
    // before the dialog is placed by it.
    QTRY_VERIFY(window.frameGeometry().right() > available.right());
    Options dialog(client.get(), nullptr, QString());
    applySampleSettings(dialog);
    SHOOT(&dialog, QStringLiteral("options_window_in_corner"));
    // Being wholly on the screen is not enough: the dialog must also lie against the right and
    // lower edges, which shows it was moved no further than needed. The 4 pixels are the same
    // allowance as in placedAsExpected.
    QVERIFY(dialog.frameGeometry().right() >= available.right() - 4);
    QVERIFY(dialog.frameGeometry().bottom() >= available.bottom() - 4);
    dialog.hide();
    window.move(40, 30);
    // The slots that follow place their boxes by this window, so the move back must have taken
    // effect before this one ends.
    QTRY_COMPARE(window.pos(), QPoint(40, 30));
}

void TestDialogScreenshots::linksNothingOpened()
{
    // No launcher on the path: nothing opens a folder or a page. The box
    // names the path or the address, over the window, with the focus.
    struct Case
    {
        QUrl link;
        // The object name by which notOpenedBox finds the box.
        const char* box;
        QString text;
        QString shot;
    };
    const QString folder = QDir::homePath();
    const QString page = QStringLiteral("https://www.quorvel.example/en/sync/help");
    const QList<Case> cases = {
        {QUrl::fromLocalFile(folder), "folderNotOpenedBox",
         QStringLiteral("No file manager could open the folder. It is here:\n") + folder,
         QStringLiteral("link_folder_not_opened")},
        {QUrl(page), "pageNotOpenedBox", QStringLiteral("No web browser could open the page. Its address is:\n") + page,
         QStringLiteral("link_page_not_opened")},
    };
    // Kept so that the search path is empty only around the call that looks for a launcher.
    const QByteArray path = qgetenv("PATH");
    for (const Case& c : cases) {
        qputenv("PATH", "");
        QVERIFY(!LinkOpener::open(c.link, &window));
        qputenv("PATH", path);
        QMessageBox* box = notOpenedBox(c.box);
        QVERIFY(box);
        QCOMPARE(box->text(), c.text);
        // The box does not block, so open() returns while it is still up and it can be checked
        // directly, with no timer as in wrappedMessageBox.
        QVERIFY(!box->isModal());
        // Focus is granted by the window system a moment after the box is shown, hence the retry.
        QTRY_COMPARE(QApplication::activeWindow(), box);
        SHOOT(box, c.shot);
        // Closed so that the next case starts without this box holding the focus.
        box->close();
    }
}

void TestDialogScreenshots::wrappedMessageBox()
{
    // A box whose text wraps fits itself to that text while it is shown:
    // it opens over the middle of the window for the size it then has.
    QString where;
    // The results are gathered in the timer and checked after the box has closed. A QVERIFY inside
    // the lambda would return from the lambda only and let the slot run on.
    bool placed = false;
    bool onScreen = false;
    int lines = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // SHOOT is not used here, so the timer itself waits until the box is really on the screen.
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        // Stopped before the wait below, which handles events and would otherwise let the timer
        // fire again in the middle of the measuring.
        poll.stop();
        QTest::qWait(200);
        placed = placedAsExpected(box, &window);
        where = placement(box, &window);
        onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
        // Qt gives the text label of a message box this name. Whole lines are counted: a height of
        // 51 at a spacing of 17 makes 3. If no label is found the count stays 0 and the check
        // below fails.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            lines = label->height() / label->fontMetrics().lineSpacing();
        box->windowHandle()->screen()->grabWindow(box->winId()).save(shotPath(QStringLiteral("messagebox_wrapped")));
        // Closes the box, so that showMessageBox can return to the checks below.
        box->accept();
    });
    poll.start(100);
    UiUtility::showMessageBox(QStringLiteral("Error while adding folder"),
                              QStringLiteral("The folder /home/anna/Pictures/Summer 2026 is already synced as part of "
                                             "the sync folder Pictures, and a folder can be synced only once. Choose "
                                             "another folder, or remove the sync folder Pictures first."),
                              QString(), false);
    // With fewer than two lines the text did not wrap, and the placement would prove nothing about
    // a box that resizes itself.
    QVERIFY2(lines >= 2, qPrintable(QStringLiteral("%1 lines").arg(lines)));
    QVERIFY2(placed, qPrintable(where));
    QVERIFY(onScreen);
}

int main(int argc, char** argv)
{
    // Declared first and so destroyed last, after the test's windows and the application that draw
    // on it.
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_dialogscreenshots: no X server: %s\n", qPrintable(error));
        return 1;
    }
    // The platform is chosen when QApplication is built, so the server must be running and this
    // variable set before that. It also replaces any platform set by the caller.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Holds a QMainWindow, and a widget can be built only once the application exists.
    TestDialogScreenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogscreenshots.moc"
