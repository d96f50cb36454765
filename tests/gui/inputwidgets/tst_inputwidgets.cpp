// The small input widgets: clickable widgets and text fields (keys and
// focus), drop areas and the drop filter (synthesised drags), name chips
// and their flow layout, followed-share rows.
#include <QDir>
#include <QMimeData>
#include <QStandardItemModel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "gui/widgets/dropeventhandler.h"
#include "cloud/cloudfolder.h"
#include "foundation/utils/utility.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/draganddropwidget.h"
#include "gui/widgets/dropandprogresswidget.h"
#include "gui/widgets/favoritelistviewitem.h"
#include "gui/widgets/inviteinput/flowlayout.h"
#include "gui/widgets/inviteinput/tagnamewidget.h"

namespace {

// The caller owns the result; the tests put it in a QScopedPointer. The order of the paths is
// kept, which matters because some widgets judge a drag by its first entry and others report the
// list reversed.
QMimeData* urlsOf(const QStringList& paths)
{
    QMimeData* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// Sends a drag enter and, when it was accepted, the drop; returns whether
// the drag was accepted.
bool dragAndDrop(QWidget* target, QMimeData* data, bool drop = true)
{
    // The event just points to the data, so the data must outlive the call. sendEvent() delivers
    // at once, and the accepted state can be read right after it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    const bool accepted = enter.isAccepted();
    // As in a real drag, a drop follows just an accepted enter. Passing false for drop leaves the
    // drag hovering, so that the hover style can be looked at.
    if (accepted && drop) {
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
    }
    return accepted;
}

// A window with a field under test between two plain fields, shown and
// active, so that Tab and Shift+Tab have somewhere to go.
struct FieldWindow {
    // Adding the field to the layout makes it a child of the window, which deletes it. Tests
    // therefore create the field with new and never delete it.
    explicit FieldWindow(QLineEdit* field, bool neighbours = true)
    {
        QVBoxLayout* l = new QVBoxLayout(&window);
        // Without neighbours the field is the one widget that can take the focus, and both
        // pointers stay null. The tab order is the order of creation and adding: before, field,
        // after.
        if (neighbours) {
            before = new QLineEdit(&window);
            l->addWidget(before);
        }
        l->addWidget(field);
        if (neighbours) {
            after = new QLineEdit(&window);
            l->addWidget(after);
        }
        window.show();
        // Keyboard focus is given to widgets of the active window, so the window has to be active
        // before the field asks for it.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The field has the focus before a test creates its spies, so signals from this step are
        // not counted.
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
    }
    QWidget window;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
};

template <typename Field>
struct Spies {
    explicit Spies(Field* f)
        : enter(f, &Field::onEnterPressed), space(f, &Field::onSpacePressed), tab(f, &Field::onTabPressed),
          click(f, &Field::onMouseClicked), returnPressed(f, &QLineEdit::returnPressed)
    {
    }
    QSignalSpy enter, space, tab, click, returnPressed;
};

} // namespace

// There is no shared state and no init(): each test builds its own widgets, so tests can run alone
// or in another order. The tooltip, which is global to the application, is hidden again by the
// test that shows it.
class TestInputWidgets : public QObject
{
    Q_OBJECT

private slots:
    void keysAndFocus_data();
    void keysAndFocus();
    void tabWithNowhereToGoCountsTwice_data();
    void tabWithNowhereToGoCountsTwice();
    void clicksOnContainers();
    void spaceFieldClickKeepsCursor();
    void labelShowsTooltipOnRelease();
    void tableViewRepaintsOnlyCells();

    void dragAndDropTakesOnlyFolders();
    void centralWidgetIgnoresDrags();
    void dropAndProgressReportsAllPaths();
    void dropAndProgressTexts();
    void dropFilterPassesOtherEventsOn();
    void dropFilterBlockedDrop();
    void dropFilterWithoutUrls();
    void dropFilterReportsTheSignUpArea();

    void flowLayoutWrap_data();
    void flowLayoutWrap();
    void flowLayoutKeepsFirstItemLast();
    void flowLayoutEdges();
    void chipReportsRemoveIdOnce();

    void favoriteRows_data();
    void favoriteRows();
    void favoriteDelegateOverlay();
};

// ---------------------------------------------------------------- keys

void TestInputWidgets::keysAndFocus_data()
{
    // Each row gives a kind of field, an action, the expected number of enter, space and tab
    // signals, and the text afterwards, starting from "ab".
    QTest::addColumn<bool>("spaceField");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("enter");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("text");
    // Two kinds of field times seven actions make 14 rows.
    for (bool spaceField : {false, true}) {
        const QString kind = spaceField ? QStringLiteral("space field ") : QStringLiteral("line edit ");
        // A Tab that moves on: once, from the generic handler; the focus
        // leaves with the Tab reason, which adds nothing.
        QTest::newRow(qPrintable(kind + "Tab")) << spaceField << "Tab" << 0 << 0 << 1 << "ab";
        // Shift+Tab: once, through the focus-out rule.
        QTest::newRow(qPrintable(kind + "Shift+Tab")) << spaceField << "Backtab" << 0 << 0 << 1 << "ab";
        QTest::newRow(qPrintable(kind + "focus out")) << spaceField << "focusOut" << 0 << 0 << 1 << "ab";
        QTest::newRow(qPrintable(kind + "Return")) << spaceField << "Return" << 1 << 0 << 0 << "ab";
        QTest::newRow(qPrintable(kind + "Enter")) << spaceField << "Enter" << 1 << 0 << 0 << "ab";
        // The two kinds part here: the space field reports the key and keeps it out of the text,
        // while the line edit takes it as a character, so "ab" becomes "ab " with no signal.
        QTest::newRow(qPrintable(kind + "Space")) << spaceField << "Space" << 0 << (spaceField ? 1 : 0) << 0
                                                  << (spaceField ? "ab" : "ab ");
        QTest::newRow(qPrintable(kind + "letter")) << spaceField << "c" << 0 << 0 << 0 << "abc";
    }
}

void TestInputWidgets::keysAndFocus()
{
    QFETCH(bool, spaceField);
    QFETCH(QString, action);
    // The two classes are different pointer types, so both sides are cast to QLineEdit* to give
    // the conditional one common type.
    QLineEdit* field = spaceField ? static_cast<QLineEdit*>(new ClickableSpaceLineEdit)
                                  : static_cast<QLineEdit*>(new ClickableLineEdit);
    FieldWindow w(field);
    field->setText(QStringLiteral("ab"));
    // The signals are named as text because the static type is QLineEdit, which does not have
    // them. They are looked up on the real object at run time.
    QSignalSpy enter(field, SIGNAL(onEnterPressed()));
    QSignalSpy space(field, SIGNAL(onSpacePressed()));
    QSignalSpy tab(field, SIGNAL(onTabPressed()));
    QSignalSpy returnPressed(field, &QLineEdit::returnPressed);

    if (action == QLatin1String("Tab")) {
        QTest::keyClick(field, Qt::Key_Tab);
        // Waiting for the neighbour's focus also makes sure that the field has lost its own, so a
        // signal sent on focus out is already counted below.
        QTRY_VERIFY(w.after->hasFocus());
    } else if (action == QLatin1String("Backtab")) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab with Shift held, so sending
        // Key_Tab with Shift would not be the same.
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(w.before->hasFocus());
    } else if (action == QLatin1String("focusOut")) {
        w.after->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w.after->hasFocus());
    } else if (action == QLatin1String("Return")) {
        // Return is the key of the main block and Enter the one on the number pad. Qt gives them
        // different codes, and the field must treat them alike.
        QTest::keyClick(field, Qt::Key_Return);
    } else if (action == QLatin1String("Enter")) {
        QTest::keyClick(field, Qt::Key_Enter);
    } else if (action == QLatin1String("Space")) {
        QTest::keyClick(field, Qt::Key_Space);
    } else {
        // For the last row the action is itself the text to type: "c" turns "ab" into "abc".
        QTest::keyClicks(field, action);
    }
    // QTEST compares the value with the column of that name in the current row.
    QTEST(enter.count(), "enter");
    QTEST(space.count(), "space");
    QTEST(tab.count(), "tab");
    QTEST(field->text(), "text");
    // The field announces Return with onEnterPressed() and QLineEdit's own returnPressed() stays
    // silent. Code that uses these fields has to connect to the former.
    QCOMPARE(returnPressed.count(), 0);
    QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
}

void TestInputWidgets::tabWithNowhereToGoCountsTwice_data()
{
    QTest::addColumn<bool>("spaceField");
    QTest::newRow("line edit") << false;
    QTest::newRow("space field") << true;
}

void TestInputWidgets::tabWithNowhereToGoCountsTwice()
{
    QFETCH(bool, spaceField);
    QLineEdit* field = spaceField ? static_cast<QLineEdit*>(new ClickableSpaceLineEdit)
                                  : static_cast<QLineEdit*>(new ClickableLineEdit);
    // false: no neighbours, so Tab has nowhere to go and w.before and w.after are null.
    FieldWindow w(field, false);
    QSignalSpy tab(field, SIGNAL(onTabPressed()));
    // No other widget takes the focus: the Tab reaches the key handler too.
    QTest::keyClick(field, Qt::Key_Tab);
    // One signal comes from the generic handler, as in the table above, and one from the key
    // handler, which gets the event because the focus did not move: 1 + 1 = 2. Receivers must cope
    // with being called twice for a single key.
    QCOMPARE(tab.count(), 2);
    QVERIFY(field->hasFocus());
    // With Control held the focus does not move either.
    FieldWindow w2(spaceField ? static_cast<QLineEdit*>(new ClickableSpaceLineEdit)
                              : static_cast<QLineEdit*>(new ClickableLineEdit));
    // Item 0 is the plain field before it and item 1 is the field under test. This time there are
    // neighbours, so it is Control and not a lack of widgets that holds the focus.
    QLineEdit* second = qobject_cast<QLineEdit*>(w2.window.layout()->itemAt(1)->widget());
    QSignalSpy tab2(second, SIGNAL(onTabPressed()));
    QTest::keyClick(second, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tab2.count(), 2);
}

void TestInputWidgets::clicksOnContainers()
{
    ClickableWidgets box;
    ClickableGroupBox group;
    ClickableLabel label;
    QSignalSpy boxClicks(&box, &ClickableWidgets::onMouseClicked);
    QSignalSpy groupClicks(&group, &ClickableGroupBox::onMouseClicked);
    QSignalSpy labelClicks(&label, &ClickableLabel::onMouseClicked);
    // A press is enough, without a release, and either button counts: two presses on each widget
    // give two signals.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(&box, button, Qt::NoModifier, QPoint(2, 2));
        QTest::mousePress(&group, button, Qt::NoModifier, QPoint(2, 2));
        QTest::mousePress(&label, button, Qt::NoModifier, QPoint(2, 2));
    }
    QCOMPARE(boxClicks.count(), 2);
    QCOMPARE(groupClicks.count(), 2);
    QCOMPARE(labelClicks.count(), 2);

    // The container paints its style sheet's background.
    box.setStyleSheet(QStringLiteral("ClickableWidgets {border:0px solid black;background:white;}"));
    // A subclass of QWidget does not draw a style sheet background by itself; its paint handler
    // has to do it. If that were lost, the clicks would still work and just this check would
    // notice.
    box.resize(40, 20);
    QImage image(40, 20, QImage::Format_ARGB32);
    // Starting from transparent means that the white pixel read from the middle was painted by the
    // widget.
    image.fill(Qt::transparent);
    box.render(&image);
    QCOMPARE(image.pixelColor(20, 10), QColor(Qt::white));
}

void TestInputWidgets::spaceFieldClickKeepsCursor()
{
    ClickableSpaceLineEdit* field = new ClickableSpaceLineEdit;
    FieldWindow w(field);
    field->setText(QStringLiteral("someone@example.org"));
    // A position in the middle of the text, different from both ends, so that any move of the
    // cursor shows.
    field->setCursorPosition(3);
    // The focus goes elsewhere first, so that the click has to bring it back as well as be
    // reported.
    w.after->setFocus();
    QTRY_VERIFY(w.after->hasFocus());
    QSignalSpy click(field, &ClickableSpaceLineEdit::onMouseClicked);
    // Three pixels from the right edge, where a normal line edit would put the cursor at the end
    // of the text.
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 3, field->height() / 2));
    QCOMPARE(click.count(), 1);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->cursorPosition(), 3);

    // The counterpart: the same click on the other kind of field does move the cursor, from 0 to
    // 3, the end of "abc".
    ClickableLineEdit* plain = new ClickableLineEdit;
    FieldWindow w2(plain);
    plain->setText(QStringLiteral("abc"));
    plain->setCursorPosition(0);
    QSignalSpy plainClick(plain, &ClickableLineEdit::onMouseClicked);
    QTest::mouseClick(plain, Qt::LeftButton, Qt::NoModifier, QPoint(plain->width() - 3, plain->height() / 2));
    QCOMPARE(plainClick.count(), 1);
    QCOMPARE(plain->cursorPosition(), 3); // the base handler moved it
}

void TestInputWidgets::labelShowsTooltipOnRelease()
{
    QWidget window;
    ClickableLabel* label = new ClickableLabel(&window);
    label->setText(QStringLiteral("?"));
    label->setToolTip(QStringLiteral("Paste the link you were sent"));
    label->resize(40, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A click is a press and a release. The tooltip shows without the mouse having to rest on the
    // label first.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Paste the link you were sent"));
    // The tooltip belongs to the application and not to the label, so it would still be there for
    // the next test.
    QToolTip::hideText();
}

void TestInputWidgets::tableViewRepaintsOnlyCells()
{
    QStandardItemModel model(2, 2);
    ClickableTableView view;
    view.setModel(&model);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // With hover tracking on the viewport Qt repaints what is under the mouse as it moves.
    QVERIFY(view.viewport()->testAttribute(Qt::WA_Hover));
    // The view asks for the repaint through the model's dataChanged signal, so other listeners of
    // the same model hear it too, although no data has changed.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QPoint cell = view.visualRect(model.index(1, 1)).center();
    // Item views get their mouse events through the viewport, so the position is in viewport
    // coordinates and the event is sent there, not to the view.
    QMouseEvent overCell(QEvent::MouseMove, cell, view.viewport()->mapToGlobal(cell), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &overCell);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(1, 1));
    // Beyond the four cells, where there is no index. The count must stay at 1, as there is
    // nothing to repaint.
    const QPoint empty(290, 290);
    QMouseEvent overNothing(QEvent::MouseMove, empty, view.viewport()->mapToGlobal(empty), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &overNothing);
    QCOMPARE(changed.count(), 1);
}

// ---------------------------------------------------------------- drops

void TestInputWidgets::dragAndDropTakesOnlyFolders()
{
    // Real entries on disk are needed, since the widget has to tell a folder from a file.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Photos"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = dir.filePath(QStringLiteral("note.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    DragAndDropWidget area;
    area.setStyleSheet(QStringLiteral("background: white;"));
    QVERIFY(area.acceptDrops());
    QSignalSpy dropped(&area, &DragAndDropWidget::droppedUrl);

    QScopedPointer<QMimeData> fileOnly(urlsOf({file}));
    QVERIFY(!dragAndDrop(&area, fileOnly.data()));
    // A refused drag must leave the style alone; no leave event is sent here that could restore
    // it.
    QCOMPARE(area.styleSheet(), QStringLiteral("background: white;"));

    // The first entry decides: file before folder is refused, while folder before file is accepted
    // further down and reports the folder alone.
    QScopedPointer<QMimeData> fileFirst(urlsOf({file, folder}));
    QVERIFY(!dragAndDrop(&area, fileFirst.data()));

    // Accepted: the drop style is on while the drag hovers.
    QScopedPointer<QMimeData> hover(urlsOf({folder}));
    QVERIFY(dragAndDrop(&area, hover.data(), false));
    QVERIFY(area.styleSheet().contains(QLatin1String("#dropWidget")));
    // Leaving without a drop has to bring back the exact style from before the drag, as does the
    // drop at the end of this test.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&area, &leave);
    QCOMPARE(area.styleSheet(), QStringLiteral("background: white;"));

    QScopedPointer<QMimeData> folderFirst(urlsOf({folder, file}));
    QVERIFY(dragAndDrop(&area, folderFirst.data()));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(), QFileInfo(folder).absoluteFilePath());
    QCOMPARE(area.styleSheet(), QStringLiteral("background: white;"));
}

void TestInputWidgets::centralWidgetIgnoresDrags()
{
    QTemporaryDir dir;
    DragAndDropWidget area;
    // The object name alone makes the difference: a folder is dragged, which the same widget would
    // take under another name.
    area.setObjectName(QStringLiteral("centralWidget"));
    QSignalSpy dropped(&area, &DragAndDropWidget::droppedUrl);
    QScopedPointer<QMimeData> data(urlsOf({dir.path()}));
    QVERIFY(!dragAndDrop(&area, data.data()));
    // Sent without an accepted enter, to show that the drop handler checks the name itself and
    // does not rely on the refused drag.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &drop);
    QCOMPARE(dropped.count(), 0);
}

void TestInputWidgets::dropAndProgressReportsAllPaths()
{
    DropAndProgressWidget area;
    // The hover style is written for this object name, so the name has to be set before the drag
    // enters.
    area.setObjectName(QStringLiteral("dropArea"));
    area.setStyleSheet(QStringLiteral("background: white;"));
    QSignalSpy dropped(&area, &DropAndProgressWidget::droppedUrls);
    // The test does not create these paths. Unlike the folder area, this one takes the drag
    // without asking what the entries are.
    QScopedPointer<QMimeData> data(urlsOf({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b"), QStringLiteral("/tmp/c")}));
    QVERIFY(dragAndDrop(&area, data.data(), false));
    QVERIFY(area.styleSheet().startsWith(QLatin1String("QWidget #dropArea {")));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &drop);
    // One signal for the whole drop, with the paths in reverse order: a, b, c arrive as c, b, a.
    // Receivers that care about the order have to turn it round.
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toStringList(),
             QStringList({QStringLiteral("/tmp/c"), QStringLiteral("/tmp/b"), QStringLiteral("/tmp/a")}));
    QCOMPARE(area.styleSheet(), QStringLiteral("background: white;"));
}

void TestInputWidgets::dropAndProgressTexts()
{
    DropAndProgressWidget area;
    QSignalSpy abort(&area, &DropAndProgressWidget::abortProgress);
    area.setDefaultDropTexts(QStringLiteral("Drop files here"), QStringLiteral("to upload them"));
    QVERIFY(!area.showsProgressPage());
    // An empty title falls back to the default one, while a given subtitle replaces the default.
    // The two are treated separately.
    area.setDropTexts(QString(), QStringLiteral("only the subtitle"));
    QCOMPARE(area.title(), QStringLiteral("Drop files here"));
    QCOMPARE(area.subtitle(), QStringLiteral("only the subtitle"));

    // Setting times switches to the progress page. With a first value above zero the text tells
    // the elapsed time; with zero there it tells the time left, taken from the second value.
    area.setTimes(100, 0);
    QVERIFY(area.showsProgressPage());
    QCOMPARE(area.timeText(), QStringLiteral("Total Elapsed Time: ") + Utility::readableTime(100, false));
    area.setTimes(0, 59);
    QCOMPARE(area.timeText(), QStringLiteral("Total estimated time left: ") + Utility::readableTime(59, false));
    // The flag passed to readableTime() is false for 59 and true for 90. The limit lies somewhere
    // between them and is not fixed by this test.
    area.setTimes(0, 90);
    QCOMPARE(area.timeText(), QStringLiteral("Total estimated time left: ") + Utility::readableTime(90, true));

    area.setProgress(100, 40);
    // Clearing empties the text and sets the bar to 0 but does not change the page. Going back to
    // the drop page takes restoreDropTexts(), which also brings back the default subtitle.
    area.clearProgress();
    QVERIFY(area.timeText().isEmpty());
    QCOMPARE(area.bar().done(), qint64(0));
    QVERIFY(area.showsProgressPage()); // the visible page stays
    area.restoreDropTexts();
    QVERIFY(!area.showsProgressPage());
    QCOMPARE(area.subtitle(), QStringLiteral("to upload them"));

    // The button is found by its text, so a change of the label ends in a count of 0 below.
    // click() works although the progress page is no longer the visible one.
    for (QPushButton* b : area.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Abort Upload"))
            b->click();
    QCOMPARE(abort.count(), 1);
}

void TestInputWidgets::dropFilterPassesOtherEventsOn()
{
    DropEventHandler filter;
    QWidget area;
    // The filter goes by object names: a drop on this one is reported by sendDropFolderEvent, one
    // on "dropWidget" by sendDropEvent. Renaming a widget in a form would silence its drops.
    area.setObjectName(QStringLiteral("syncDropWidget"));
    area.installEventFilter(&filter);
    QSignalSpy dropped(&filter, &DropEventHandler::sendDropFolderEvent);

    // Painting, resizing and clicks reach the widget.
    QPaintEvent paint(QRect(0, 0, 10, 10));
    // false lets Qt pass the event on to the widget, true would swallow it. Swallowed paint or
    // resize events would leave the widget blank or at its old size.
    QVERIFY(!filter.eventFilter(&area, &paint));
    QResizeEvent resize(QSize(10, 10), QSize(5, 5));
    QVERIFY(!filter.eventFilter(&area, &resize));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!filter.eventFilter(&area, &press));
    // The same once more through the installed filter, the way Qt itself delivers the event.
    area.resize(123, 45);
    QCOMPARE(area.size(), QSize(123, 45));

    QScopedPointer<QMimeData> data(urlsOf({QStringLiteral("/x/a"), QStringLiteral("/x/b"), QStringLiteral("/x/c")}));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    // Even the drop is passed on after the filter has reported it. The paths come reversed here
    // too.
    QVERIFY(!filter.eventFilter(&area, &drop));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toStringList(),
             QStringList({QStringLiteral("/x/c"), QStringLiteral("/x/b"), QStringLiteral("/x/a")}));
}

void TestInputWidgets::dropFilterBlockedDrop()
{
    DropEventHandler filter;
    QWidget target;
    target.setObjectName(QStringLiteral("dropWidget"));
    // Qt offers a drag just to widgets that accept drops. Without this the installed filter would
    // not see the drag enter at all.
    target.setAcceptDrops(true);
    target.installEventFilter(&filter);
    QSignalSpy dropped(&filter, &DropEventHandler::sendDropEvent);
    // While blocked, a drag is still accepted but shown in red, and the drop that follows is not
    // reported.
    filter.setDropBlocked(1);
    QScopedPointer<QMimeData> data(urlsOf({QStringLiteral("/x/a")}));
    QVERIFY(dragAndDrop(&target, data.data(), false));
    QVERIFY(target.styleSheet().contains(QLatin1String("rgba(196, 0, 0, 255)")));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    QCOMPARE(dropped.count(), 0);
    // The block lasts for one drop: that drop resets it to 0 and the style to grey. The next drag
    // is then reported, which gives the count of 1 below.
    QCOMPARE(filter.dropBlocked(), 0);
    QVERIFY(target.styleSheet().contains(QLatin1String("rgba(180, 180, 180, 255)")));
    QVERIFY(dragAndDrop(&target, data.data()));
    QCOMPARE(dropped.count(), 1);

    // Another known name, with the same green hover colour for an unblocked drag but with padding
    // put in front of the style.
    QWidget status;
    status.setObjectName(QStringLiteral("statusGridContainer_2"));
    status.setAcceptDrops(true);
    status.installEventFilter(&filter);
    QVERIFY(dragAndDrop(&status, data.data(), false));
    QVERIFY(status.styleSheet().startsWith(QLatin1String("padding-top: 3px;")));
    QVERIFY(status.styleSheet().contains(QLatin1String("rgba(0, 196, 0, 255)")));
}

void TestInputWidgets::dropFilterWithoutUrls()
{
    DropEventHandler filter;
    QWidget target;
    target.setObjectName(QStringLiteral("dropWidget"));
    target.setAcceptDrops(true);
    target.installEventFilter(&filter);
    // Data without any URL is not accepted, but the hover style is set all the same, so the style
    // does not tell whether a drag was accepted.
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    QVERIFY(!dragAndDrop(&target, &text, false));
    QVERIFY(target.styleSheet().contains(QLatin1String("rgba(0, 196, 0, 255)")));
}

void TestInputWidgets::dropFilterReportsTheSignUpArea()
{
    DropEventHandler filter;
    QWidget area;
    area.setObjectName(QStringLiteral("bottomLoginWidget"));
    area.installEventFilter(&filter);
    QSignalSpy inside(&filter, &DropEventHandler::sendLoginEvent);
    // Plain mouse enter and leave events, not drags, so the widget need not accept drops. Both use
    // one signal, with true for inside and false for outside.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&area, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&area, &leave);
    QCOMPARE(inside.count(), 2);
    QCOMPARE(inside.at(0).at(0).toBool(), true);
    QCOMPARE(inside.at(1).at(0).toBool(), false);
    // Widgets of other names are left alone.
    QWidget other;
    other.setObjectName(QStringLiteral("somethingElse"));
    QPaintEvent paint(QRect(0, 0, 1, 1));
    QVERIFY(!filter.eventFilter(&other, &paint));
}

// ---------------------------------------------------------------- chips

void TestInputWidgets::flowLayoutWrap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneRow");
    // Two widgets of 50 and a gap of 3 take 103, yet the row needs a width of 104. That agrees
    // with comparing the end to QRect::right(), which is the width less one: 103 fits up to 103,
    // but not up to 102.
    QTest::newRow("104") << 104 << true;
    QTest::newRow("103") << 103 << false;
}

void TestInputWidgets::flowLayoutWrap()
{
    QFETCH(int, width);
    QFETCH(bool, oneRow);
    QWidget container;
    // No margin and a gap of 3 both across and down, so the expected positions come from the
    // widget sizes and the gap alone.
    FlowLayout* layout = new FlowLayout(&container, 0, 3, 3);
    QWidget* a = new QWidget(&container);
    QWidget* b = new QWidget(&container);
    for (QWidget* w : {a, b}) {
        w->setFixedSize(50, 20);
        layout->addWidget(w);
    }
    // The geometry is set directly, so the container need not be shown or resized by the event
    // loop.
    layout->setGeometry(QRect(0, 0, width, 100));
    // The first item added stays last: b comes first, then a.
    QCOMPARE(b->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(a->y() == b->y(), oneRow);
    // In one row a starts after b and the gap, 50 + 3 = 53. In two rows it starts at 0 again and
    // the height is 20 + 3 + 20 = 43.
    QCOMPARE(a->x(), oneRow ? 53 : 0);
    QCOMPARE(layout->heightForWidth(width), oneRow ? 20 : 43);
}

void TestInputWidgets::flowLayoutKeepsFirstItemLast()
{
    // Later items go in front of the last one, so the order grows as A, BA, BCA, BCDA. A text
    // field added first thus stays behind the chips added after it.
    FlowLayout layout(-1, 3, 3);
    QList<QWidgetItem*> items;
    for (int i = 0; i < 4; ++i) {
        QWidget* w = new QWidget;
        w->setObjectName(QString(QChar('A' + i)));
        items << new QWidgetItem(w);
        layout.addItem(items.last());
    }
    QString order;
    for (int i = 0; i < layout.count(); ++i)
        order += layout.itemAt(i)->widget()->objectName();
    QCOMPARE(order, QStringLiteral("BCDA"));
    // The layout belongs to no widget, so the widgets in it have no parent to delete them, and the
    // test does it.
    for (int i = 0; i < layout.count(); ++i)
        delete layout.itemAt(i)->widget();
}

void TestInputWidgets::flowLayoutEdges()
{
    FlowLayout layout(2, 3, 3);
    // An index outside the list gives null instead of failing. Loops over a layout, Qt's own
    // included, rely on that to find the end.
    QCOMPARE(layout.itemAt(-1), nullptr);
    QCOMPARE(layout.itemAt(0), nullptr);
    QCOMPARE(layout.takeAt(0), nullptr);
    // With a margin of 2 and no items, 2 + 2 = 4 is left.
    QCOMPARE(layout.heightForWidth(100), 4); // top and bottom margins only
    QCOMPARE(layout.minimumSize(), QSize(1, 1)); // margin - 1 each way
    QCOMPARE(layout.expandingDirections(), Qt::Orientations());
    QVERIFY(layout.hasHeightForWidth());

    // A chip wider than the row sits alone and the next item wraps.
    QWidget container;
    FlowLayout* flow = new FlowLayout(&container, 0, 3, 3);
    QWidget* input = new QWidget(&container);
    QWidget* wide = new QWidget(&container);
    // The input is added first and so comes last in the layout: the wide one is placed before it.
    input->setFixedSize(40, 20);
    wide->setFixedSize(300, 20);
    flow->addWidget(input);
    flow->addWidget(wide);
    // At a width of 200 the item of 300 fits no row. It must still get the first one instead of an
    // empty row above it, and the input follows at 20 + 3 = 23.
    flow->setGeometry(QRect(0, 0, 200, 100));
    QCOMPARE(wide->pos(), QPoint(0, 0));
    QCOMPARE(input->pos(), QPoint(0, 23));
    QCOMPARE(flow->itemAt(flow->count()), nullptr);
}

void TestInputWidgets::chipReportsRemoveIdOnce()
{
    // The name is for showing and the address is the id. Removal reports the id, since two people
    // may have the same name.
    TagNameWidget chip(QStringLiteral("Ann Example"), QStringLiteral("ann@example.org"));
    QSignalSpy removed(&chip, &TagNameWidget::removeItem);
    // The label and the button are looked at after createTag(), which has to be called once the
    // chip exists.
    chip.createTag();
    QCOMPARE(chip.objectName(), QStringLiteral("tagNameWidget"));
    QCOMPARE(chip.label()->text(), QStringLiteral("Ann Example"));
    QCOMPARE(chip.button()->text(), QStringLiteral("x"));
    // Without a focus policy the button does not take the keyboard focus when clicked, so typing
    // can go on where it was.
    QCOMPARE(chip.button()->focusPolicy(), Qt::NoFocus);
    chip.button()->click();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("ann@example.org"));
    QCOMPARE(chip.removeId(), QStringLiteral("ann@example.org"));
}

// ---------------------------------------------------------------- favourites

void TestInputWidgets::favoriteRows_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    const QString base = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
    QTest::newRow("read") << 0 << "WebShare (only download)" << base + "folder_fav35.png";
    QTest::newRow("create") << 1 << "WebShare+ (Upload possible)" << base + "folder_fav_wsplus_35.png";
    QTest::newRow("update") << 2 << "Collaboration (Full sync possible)" << base + "folder_fav_coll_35.png";
    // An unknown access value, here 7, is shown as the weakest kind, the same as 0, with text and
    // icon matching.
    QTest::newRow("other") << 7 << "WebShare (only download)" << base + "folder_fav35.png";
}

void TestInputWidgets::favoriteRows()
{
    QFETCH(int, access);
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    // Declared before the item, which keeps the address of the share it is given; the share
    // therefore has to live longer than the item.
    CloudFavoriteFolder share(access, QStringLiteral("Team"), QStringLiteral("fav1"));
    share.setSharingUserName(QStringLiteral("bob"));
    FavoriteListViewItem item(&share, true);
    QCOMPARE(item.favoriteFolder(), &share);
    QVERIFY(item.isAlreadySynced());
    // The row's data sit in roles of their own, counted from Qt::UserRole: 100 the name, 101 the
    // icon, 102 the sharing user, 103 the kind and 104 whether it is already synced. The delegate
    // and the item must agree on these numbers.
    QCOMPARE(item.data(Qt::UserRole + 100).toString(), QStringLiteral("Team"));
    QCOMPARE(item.data(Qt::UserRole + 102).toString(), QStringLiteral("bob"));
    QCOMPARE(item.data(Qt::UserRole + 103).toString(), kind);
    QCOMPARE(item.data(Qt::UserRole + 104).toBool(), true);
    QCOMPARE(FavoriteListViewItem::kindIcon(access), icon);
    QVERIFY(!item.data(Qt::UserRole + 101).value<QIcon>().isNull());
    // Nothing is stored under the display role, so a view with Qt's standard delegate would show
    // rows without text.
    QVERIFY(!item.data(Qt::DisplayRole).isValid());
}

void TestInputWidgets::favoriteDelegateOverlay()
{
    CloudFavoriteFolder share(1, QStringLiteral("A rather long name of a followed share that will not fit"),
                              QStringLiteral("fav1"));
    QStandardItemModel model;
    // The model owns the items. It is declared after the share and so destroyed first, while the
    // share the items point to still exists.
    model.appendRow(new FavoriteListViewItem(&share, false));
    model.appendRow(new FavoriteListViewItem(&share, true));
    ListViewFavoriteDelegate delegate;
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), model.index(0, 0)), QSize(340, 55));

    // Two rows of 55 one above the other, painted on white so that anything drawn shows as a
    // darker pixel.
    QImage image(340, 110, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 340, 55);
    // Both rows are painted as if under the mouse, so the difference found below comes from the
    // synced flag alone.
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    delegate.paint(&painter, option, model.index(0, 0));
    option.rect = QRect(0, 55, 340, 55);
    delegate.paint(&painter, option, model.index(1, 0));
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Not synced, under the mouse: the top separator and the underline.
    // (one-pixel lines, antialiased over two rows)
    QVERIFY(image.pixelColor(100, 2).value() < 200);
    // value() is the brightness from 0 to 255. In the first row y 2 and y 54 are lines and so
    // below 200, while y 45 between them stays nearly white.
    QVERIFY(image.pixelColor(100, 54).value() < 200);
    QVERIFY(image.pixelColor(100, 45).value() > 240);
    // Synced: darkened, and neither line.
    const QColor dark = image.pixelColor(330 - 30, 55 + 45);
    // Pixel (300, 100) is at y 45 of the second row, the height at which the first row stayed
    // white. On failure the colour found is printed.
    QVERIFY2(dark.value() < 200, qPrintable(dark.name()));
    QVERIFY(image.pixelColor(330, 55 + 2).value() > 200);
}

// Makes a main() with an application object for widgets. It picks no platform, so on a machine
// without a display QT_QPA_PLATFORM has to come from outside.
QTEST_MAIN(TestInputWidgets)
#include "tst_inputwidgets.moc"
