/*
 * Drives the client's message boxes and folder choosers, whose calls block until the user answers.
 * Each test first arms a timer through whenShown() or inspectAndAnswer(), then makes the blocking
 * call; the timer fires inside the dialog's own event loop, records what is shown and closes it.
 * Only after the call has returned are the result and the recorded state compared. The tests share
 * one temporary folder that is not emptied between them, so each creates the subfolders it needs.
 */
#include "gui/widgets/linkopener.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs the action on the modal dialog once it is up, from inside its own
// event loop. The action must close the dialog.
template<typename Dialog>
void whenShown(std::function<void(Dialog *)> action)
{
    // Has to be armed before the blocking call. The action is captured by copy because whenShown()
    // returns long before the timer fires.
    QTimer::singleShot(10, [action] {
        // Null both when no modal window is up yet and when the one that is up has another type;
        // in either case the function arms itself again and looks 10 ms later.
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            whenShown<Dialog>(action);
            return;
        }
        action(dialog);
    });
}

struct SeenBox {
    QString title;
    QString text;
    QString informative;
    QStringList captions;
    QList<QMessageBox::StandardButton> buttons;
    bool iconSet = false;
    QSize iconSize;
    QString styleSheet;
    // Starts as true so that a test expecting no parent fails if the box was never inspected.
    bool hasParent = true;
};

// Records what the box shows, then presses the given button (or closes it).
void inspectAndAnswer(SeenBox *seen, QMessageBox::StandardButton answer)
{
    // Writes through the pointer later, from the event loop, so the caller's SeenBox must live
    // until the blocking call has returned. The tests keep it as a local beside that call.
    whenShown<QMessageBox>([seen, answer](QMessageBox *box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        seen->iconSet = !box->iconPixmap().isNull();
        seen->iconSize = box->iconPixmap().size();
        seen->styleSheet = box->styleSheet();
        seen->hasParent = box->parentWidget() != nullptr;
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons) {
            seen->buttons << box->standardButton(button);
            seen->captions << button->text();
        }
        // The order of buttons() follows the platform's layout, so the list is sorted by enum
        // value, which puts Ok before Cancel and Yes before No. The captions are not sorted along
        // with it, so the two lists do not match index by index.
        std::sort(seen->buttons.begin(), seen->buttons.end());
        // NoButton stands for closing the window without pressing anything.
        if (answer == QMessageBox::NoButton)
            box->close();
        else
            box->button(answer)->click();
    });
}

} // namespace

class TestUtilityDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageBox_data();
    void messageBox();
    void syncFolderAdded_data();
    void syncFolderAdded();
    void chooseDirectory();
    void chooserStartsOnAnExistingFolder_data();
    void chooserStartsOnAnExistingFolder();
    void folderWithoutFileManagerIsNamed();
    void selectDirectory();
    void choosersCancelled();
    void platformHooksDoNothing();

private:
    QTemporaryDir m_dir;
};

void TestUtilityDialogs::messageBox_data()
{
    QTest::addColumn<QString>("informative");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    // The result is true only if Cancel was on offer and OK was pressed. A plain notice returns
    // false even for OK, as there was nothing to decide.
    QTest::newRow("OK without Cancel") << "" << false << int(QMessageBox::Ok) << false;
    QTest::newRow("closed without Cancel") << "More." << false << int(QMessageBox::NoButton) << false;
    QTest::newRow("OK with Cancel") << "More." << true << int(QMessageBox::Ok) << true;
    QTest::newRow("Cancel") << "" << true << int(QMessageBox::Cancel) << false;
    QTest::newRow("closed with Cancel") << "" << true << int(QMessageBox::NoButton) << false;
}

void TestUtilityDialogs::messageBox()
{
    QFETCH(QString, informative);
    QFETCH(bool, withCancel);
    QFETCH(int, answer);
    QFETCH(bool, result);
    SeenBox seen;
    inspectAndAnswer(&seen, QMessageBox::StandardButton(answer));
    QCOMPARE(UiUtility::showMessageBox(QStringLiteral("Folder"), QStringLiteral("The folder is gone."),
                                     informative, withCancel),
             result);
    QCOMPARE(seen.title, QStringLiteral("Folder"));
    QCOMPARE(seen.text, QStringLiteral("The folder is gone."));
    QCOMPARE(seen.informative, informative);
    QVERIFY(!seen.hasParent);
    QVERIFY(seen.styleSheet.startsWith(QLatin1String("QMessageBox {background-color: #fff;}")));
    // Listed in the ascending enum order that inspectAndAnswer() sorts into.
    QList<QMessageBox::StandardButton> buttons{QMessageBox::Ok};
    if (withCancel)
        buttons << QMessageBox::Cancel;
    QCOMPARE(seen.buttons, buttons);
    // Styled before the buttons existed: the toolkit's own captions stay.
    QMessageBox reference;
    // This box is never shown. It supplies the captions that the toolkit uses on this platform and
    // in this language, so they need not be written out here.
    reference.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(seen.captions.contains(reference.button(QMessageBox::Ok)->text()));
    if (withCancel)
        QVERIFY(seen.captions.contains(reference.button(QMessageBox::Cancel)->text()));
}

void TestUtilityDialogs::syncFolderAdded_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void TestUtilityDialogs::syncFolderAdded()
{
    QFETCH(int, answer);
    SeenBox seen;
    inspectAndAnswer(&seen, QMessageBox::StandardButton(answer));
    // The pressed button comes back as its StandardButton value, in contrast to the bool of
    // showMessageBox().
    QCOMPARE(UiUtility::showSyncFolderAddedMessage(QStringLiteral("Pictures")), answer);
    QCOMPARE(seen.title, QStringLiteral("Added a new Sync Folder"));
    QCOMPARE(seen.text, QStringLiteral("Successfully added Pictures as a new Sync Folder"));
    QCOMPARE(seen.informative, QStringLiteral("Do you want to share the Sync Folder?"));
    // The outer parentheses keep the preprocessor from taking the comma inside the braces as a
    // further macro argument.
    QCOMPARE(seen.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    // Styled after the buttons: the client's own captions.
    QVERIFY(seen.captions.contains(QStringLiteral("Yes")));
    QVERIFY(seen.captions.contains(QStringLiteral("No")));
    QVERIFY(seen.styleSheet.contains(QLatin1String("QPushButton {background-color:#408BE7;}")));
    QVERIFY(!seen.hasParent);
}

void TestUtilityDialogs::chooseDirectory()
{
    QVERIFY(m_dir.isValid());
    const QString target = m_dir.filePath(QStringLiteral("real"));
    const QString link = m_dir.filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QFile::link(target, link));

    QString title;
    QFileDialog::Options options;
    // Starts with a value other than the expected Directory, so the check below fails if the
    // dialog was never looked at.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString shownFolder;
    // Capturing by reference works because chooseDirectory() blocks until the dialog closes, while
    // these locals are still in scope.
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        options = dialog->options();
        mode = dialog->fileMode();
        shownFolder = dialog->directory().absolutePath();
        // Typed rather than selected: selecting waits on the dialog's
        // directory model, which fills in the background and may not know
        // the link yet, so the choice would fall back to the folder itself.
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        nameEdit->setText(QFileInfo(link).fileName());
        // Invoked by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // A link to a folder comes back as the link, not as its target.
    QCOMPARE(UiUtility::chooseDirectory(m_dir.path()), link);
    QCOMPARE(title, QStringLiteral("Choose Directory"));
    QCOMPARE(mode, QFileDialog::Directory);
    // DontResolveSymlinks is what lets the link itself come back; without it the dialog could hand
    // over the folder behind it.
    QCOMPARE(options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    QCOMPARE(shownFolder, QDir(m_dir.path()).absolutePath());
}

void TestUtilityDialogs::selectDirectory()
{
    const QString folder = m_dir.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(folder));
    whenShown<QFileDialog>([folder](QFileDialog *dialog) {
        // Entering the folder and accepting without a name chooses that folder itself.
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(UiUtility::selectDirectory(m_dir.path()), QStringList{folder});
}

void TestUtilityDialogs::choosersCancelled()
{
    // Cancelling gives an empty string from chooseDirectory() and an empty list from
    // selectDirectory(), which is how callers recognise it. Each wait serves one dialog, so it is
    // armed again for the second.
    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(UiUtility::chooseDirectory(m_dir.path()), QString());
    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(UiUtility::selectDirectory(m_dir.path()), QStringList());
}

void TestUtilityDialogs::platformHooksDoNothing()
{
    const QString folder = m_dir.filePath(QStringLiteral("hooks"));
    QVERIFY(QDir().mkpath(folder));
    Utility::setupFolderAppearance(folder);
    Utility::setupFolderShortcut(folder, true);
    Utility::setupFolderShortcut(folder, false);
    // Hidden entries are included so that a settings file with a leading dot would be noticed too.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Test functions run in the order of their declaration, so this also catches windows left
    // behind by the earlier ones.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void TestUtilityDialogs::chooserStartsOnAnExistingFolder_data()
{
    QTest::addColumn<QString>("asked");   // below the test folder; "" for none
    QTest::addColumn<QString>("opened");  // below the test folder; "~" for home
    QTest::newRow("existing") << "real" << "real";
    QTest::newRow("missing Documents") << "Documents" << "";
    // Two levels are missing, so the search has to climb from Later past Documents to the test
    // folder. No test may create a folder named Documents there.
    QTest::newRow("missing two deep") << "Documents/Later" << "";
    // A null string, not an empty one: the test tells the two apart with isNull() and passes it on
    // as "no folder asked for".
    QTest::newRow("nothing asked") << QString() << "~";
}

void TestUtilityDialogs::chooserStartsOnAnExistingFolder()
{
    QFETCH(QString, asked);
    QFETCH(QString, opened);
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("real"))));
    const QString start = asked.isNull() ? QString() : QDir(m_dir.path()).filePath(asked);
    const QString expected = opened == QLatin1String("~") ? QDir::homePath()
                                                          : QDir::cleanPath(QDir(m_dir.path()).filePath(opened));
    // The rule is checked on its own first, then once more through the dialog that is meant to
    // open on the same folder.
    QCOMPARE(UiUtility::existingStartFolder(start), expected);

    QString shownFolder;
    bool chooseEnabled = false;
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        shownFolder = dialog->directory().absolutePath();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        // In a folder dialog the button captioned Choose is still the standard Open button, so it
        // is found under that role.
        QPushButton *choose = buttons->button(QDialogButtonBox::Open);
        QVERIFY(choose);
        // Choose works at once on the folder shown.
        chooseEnabled = choose->isEnabled();
        dialog->reject();
    });
    QCOMPARE(UiUtility::chooseDirectory(start), QString());
    QCOMPARE(shownFolder, expected);
    QVERIFY(chooseEnabled);
}

void TestUtilityDialogs::folderWithoutFileManagerIsNamed()
{
    // No launcher on the path: no file manager takes the folder, and the
    // user is told where it is, in a box that blocks nothing.
    const QByteArray path = qgetenv("PATH");
    // An empty PATH hides every launcher. The old value is put back right after the call, so later
    // code finds its programs again.
    qputenv("PATH", "");
    const QString folder = m_dir.filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!LinkOpener::openFolder(folder, nullptr));
    qputenv("PATH", path);
    QMessageBox* box = nullptr;
    // The box is not modal and is not returned, so it has to be found among the top-level windows
    // by its object name.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("folderNotOpenedBox") && top->isVisible())
            box = qobject_cast<QMessageBox*>(top);
    }
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("No file manager could open the folder. It is here:\n") + folder);
    // Plain text keeps a folder name with characters such as < or & from being read as markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY(!box->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // Closed here so that no visible window is left for the tests that follow.
    box->close();
}

QTEST_MAIN(TestUtilityDialogs)
#include "tst_utilitydialogs.moc"
