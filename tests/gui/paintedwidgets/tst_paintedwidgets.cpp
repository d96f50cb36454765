// The painted widgets of the main window, rendered offscreen into images and
// checked by pixel probes at the points their drawing rules fix.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QtTest>

#include "gui/mainwindow/appheader.h"
#include "gui/widgets/barchart.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/widgets/loadingwidget.h"
#include "gui/widgets/progressspinner.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/widgets/transferprogress.h"
#include "records/user/user.h"

namespace {

// Draws the widgets of the main window into images without needing them on screen and judges them
// by the colour of chosen pixels. A typical test builds a widget, sets its values, passes it to
// render() and probes the result with the small colour predicates. Where one feature has to be
// isolated, two widgets that differ only in that feature are rendered and compared. Behaviour that
// isn't painted, such as dragging, timer ticks, layout and ownership, is checked through getters
// and events sent by hand. The probe points depend on the size given to render(), so the two have
// to change together.
QImage render(QWidget* w, const QSize& size)
{
    w->resize(size);
    QImage image(size, QImage::Format_ARGB32);
    // Pixels the widget doesn't paint keep alpha 0, which is what transparentAt() looks for.
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the window background from covering the transparent
    // image.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The three colour tests compare channels with a margin, so shading in the pictures doesn't
// matter. A grey has equal channels and fails them all.
bool greenish(const QColor& c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 30; }
bool reddish(const QColor& c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }
// Green isn't looked at, so a light blue with much green passes too.
bool bluish(const QColor& c) { return c.blue() > c.red() + 30; }
bool transparentAt(const QImage& i, int x, int y) { return i.pixelColor(x, y).alpha() == 0; }

// First row in which two renders differ; -1 when they are the same.
int firstDifferentRow(const QImage& a, const QImage& b)
{
    // Both images must have the same size, because the loops take their bounds from the first one
    // alone.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return y;
    return -1;
}

} // namespace

// There are no fields and no init(), so each test builds its own widgets and can run alone or in
// any order.
class TestPaintedWidgets : public QObject
{
    Q_OBJECT

private slots:
    // TransferProgress
    void progressClampsDoneToTotal();
    void progressSizes();
    void freshBarDrawsOnlyTheFillEnd();
    void usageFillChoosesImageByPercentage_data();
    void usageFillChoosesImageByPercentage();
    void currentBarOfThreePixelsOrLessIsSkipped_data();
    void currentBarOfThreePixelsOrLessIsSkipped();
    void overallFillStaysVisibleOverAFinishedItem_data();
    void overallFillStaysVisibleOverAFinishedItem();
    void progressTexts_data();
    void progressTexts();
    void textStartsBelowTheTop_data();
    void textStartsBelowTheTop();

    // ProgressSpinner and LoadingWidget
    void capsuleSizes_data();
    void capsuleSizes();
    void spinnerPaintsCapsuleAtItsAngle();
    void stoppedSpinnerPaintsNothingUnlessAsked();
    void spinnerWrapsAfterTwelveTicks();
    void spinnerSlots();
    void loadingOverlayShowsAndHides();

    // AppHeader
    void quotaColour_data();
    void quotaColour();
    void headerKinds();
    void setIconTwiceKeepsOneOfEach();
    void headerDragsItsWindow();

    // BarChart and FiletypeRatio
    void barHeightsScaleToTheLargest();
    void threeBarsSpreadBetweenMargins();
    void barsWithoutValueHaveNoHeight();
    void fileTypePanelCyclesColours();
    void fileTypePanelKeepsItsSize();

    // StatusBarController
    void statusSummary_data();
    void statusSummary();
    void statusProgressClearsOncePerRun();
    void statusStripsMayGoFirst();
};

// ---------------------------------------------------------------- progress

void TestPaintedWidgets::progressClampsDoneToTotal()
{
    // The first argument switches the text on, the second picks the large variant.
    TransferProgress bar(false, true);
    // The total comes first, so this is 800 done of 500.
    bar.setProgress(500, 800);
    QCOMPARE(bar.done(), qint64(500));
    QCOMPARE(bar.percentage(), qint64(100));
    const QImage image = render(&bar, QSize(204, 25));
    // Full: the fill reaches the column before the right end (3 px).
    QVERIFY(greenish(image.pixelColor(204 - 3 - 2, 10)));
    QVERIFY(greenish(image.pixelColor(5, 10)));
}

void TestPaintedWidgets::progressSizes()
{
    TransferProgress big(true, true);
    TransferProgress small(false, false);
    QCOMPARE(big.sizeHint(), QSize(50, 25));
    QCOMPARE(small.sizeHint(), QSize(50, 20));
    QCOMPARE(big.minimumSizeHint(), big.sizeHint());
    // The bar stretches sideways but keeps its height, which is why the tests render at 25 rows
    // for the large variant and 20 for the small.
    QCOMPARE(big.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(big.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void TestPaintedWidgets::freshBarDrawsOnlyTheFillEnd()
{
    TransferProgress bar(false, true);
    const QImage image = render(&bar, QSize(104, 25));
    // Fill width 0: its one-pixel end lies at start width - 1 = 0.
    QVERIFY(greenish(image.pixelColor(0, 10)));
    // Everything else inside is the grey trough: no fill, no current bar.
    for (int x = 2; x < 100; x += 7) {
        // Probes run from column 2 to 93 in steps of 7. Channels less than 8 apart count as grey,
        // so a green or blue pixel fails.
        const QColor c = image.pixelColor(x, 10);
        QVERIFY2(qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8, qPrintable(QString::number(x)));
    }
    QVERIFY(bar.text().isEmpty());
}

void TestPaintedWidgets::usageFillChoosesImageByPercentage_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("text");
    // The percentage is cut to a whole number before it is shown and compared: 805 of 1000 gives
    // 80 and stays green, while 810 gives 81 and turns red.
    QTest::newRow("small 805") << false << qint64(805) << false << "Using 805 B of 1000 B (80.0%)";
    QTest::newRow("small 810") << false << qint64(810) << true << "Using 810 B of 1000 B (81.0%)";
    // The large variant has no red images: its high fill is green too.
    QTest::newRow("big 810") << true << qint64(810) << false << "Using 810 B of 1000 B (81.0%)";
}

void TestPaintedWidgets::usageFillChoosesImageByPercentage()
{
    QFETCH(bool, big);
    QFETCH(qint64, done);
    QFETCH(bool, red);
    QFETCH(QString, text);
    TransferProgress bar(false, big);
    bar.setShowUsage(true);
    bar.setProgress(1000, done);
    const QImage image = render(&bar, QSize(304, big ? 25 : 20));
    // At 80 percent the fill takes about 240 of the 300 inner pixels, so column 30 is well inside
    // it.
    const QColor fill = image.pixelColor(30, 3);
    QVERIFY2(red ? reddish(fill) : greenish(fill), qPrintable(fill.name()));
    QVERIFY(bar.text().startsWith(QStringLiteral("Using ")));
    // Only the last word, such as (81.0%), is compared; the amounts and units in the table are
    // not.
    QVERIFY2(bar.text().endsWith(text.section(QLatin1Char(' '), -1)), qPrintable(bar.text()));
}

void TestPaintedWidgets::currentBarOfThreePixelsOrLessIsSkipped_data()
{
    QTest::addColumn<qint64>("currentTotal");
    QTest::addColumn<qint64>("currentDone");
    QTest::addColumn<bool>("drawn");
    // Inner width 100 (104 - 1 - 3).
    QTest::newRow("3 px") << qint64(100) << qint64(3) << false;
    // The smallest strip that is drawn. With an inner width of 100 and a total of 100, each unit
    // done is one pixel.
    QTest::newRow("4 px") << qint64(100) << qint64(4) << true;
    // An empty item must neither divide by zero nor leave a strip.
    QTest::newRow("total 0") << qint64(0) << qint64(0) << false;
    QTest::newRow("half") << qint64(1000) << qint64(500) << true;
}

void TestPaintedWidgets::currentBarOfThreePixelsOrLessIsSkipped()
{
    QFETCH(qint64, currentTotal);
    QFETCH(qint64, currentDone);
    QFETCH(bool, drawn);
    TransferProgress bar(false, true);
    // The overall progress stays unset, so blue at the probe can only come from the current item.
    bar.setCurrentProgress(currentTotal, currentDone);
    // Column 2 of the probe lies inside even a strip 4 pixels wide.
    const QImage image = render(&bar, QSize(104, 25));
    // The current item's strip lies along the bottom of the fill.
    QCOMPARE(bluish(image.pixelColor(2, 17)), drawn);
}

void TestPaintedWidgets::overallFillStaysVisibleOverAFinishedItem_data()
{
    QTest::addColumn<bool>("big");
    QTest::newRow("big") << true;
    QTest::newRow("small") << false;
}

void TestPaintedWidgets::overallFillStaysVisibleOverAFinishedItem()
{
    // 322 kB of 204 MB with the first small file finished: the bar must read
    // as nearly empty, not full.
    QFETCH(bool, big);
    TransferProgress bar(false, big);
    // 322,000 of 204,000,000 is about 0.16 percent, less than one of the 300 inner pixels.
    bar.setProgress(204LL * 1000 * 1000, 322LL * 1000);
    // Done equals total, so the strip of the current item spans the full width while the overall
    // fill has hardly begun.
    bar.setCurrentProgress(322LL * 1000, 322LL * 1000);
    const QImage image = render(&bar, QSize(304, big ? 25 : 20));
    // The reference bar has the same overall progress but no current item, so pixels that differ
    // between the two belong to the item.
    const QImage empty = [&] {
        TransferProgress plain(false, big);
        plain.setProgress(204LL * 1000 * 1000, 322LL * 1000);
        return render(&plain, QSize(304, big ? 25 : 20));
    }();
    // Across the upper part of the fill the bar is the overall bar alone.
    const int upper = big ? 5 : 4;
    // Samples the whole width, because a finished item covering the fill would change the pixels
    // all along it.
    for (int x = 10; x < 290; x += 20)
        QCOMPARE(image.pixel(x, upper), empty.pixel(x, upper));
    // The finished item still shows, in the strip below.
    bool itemShown = false;
    // The strip's exact row is left open: one changed pixel in the middle column, at or below the
    // upper row, is enough.
    for (int y = upper; y < image.height(); ++y)
        itemShown = itemShown || image.pixel(150, y) != empty.pixel(150, y);
    QVERIFY(itemShown);
}

void TestPaintedWidgets::progressTexts_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<int>("activeItems");
    QTest::addColumn<QString>("text");
    // 9 of 1000 is 0.9 percent and is cut to 0, which shows no text; 10 reaches 1 percent and
    // does.
    QTest::newRow("0 percent") << qint64(9) << 0 << "";
    QTest::newRow("1 percent") << qint64(10) << 0 << "Completed: 10 B of 1000 B";
    // At 100 percent the text goes away again.
    QTest::newRow("done") << qint64(1000) << 0 << "";
    QTest::newRow("one item") << qint64(500) << 1 << "Completed: 500 B of 1000 B";
    // The number of items is named only from two upwards; one item reads the same as none.
    QTest::newRow("two items") << qint64(500) << 2 << "Active items: 2 | Completed: 500 B of 1000 B";
}

void TestPaintedWidgets::progressTexts()
{
    QFETCH(qint64, done);
    QFETCH(int, activeItems);
    QFETCH(QString, text);
    TransferProgress bar(true, true);
    bar.setActiveItems(activeItems);
    bar.setProgress(1000, done);
    QCOMPARE(bar.text(), text);
    // What is drawn agrees: the same bar without the text mode differs
    // exactly when there is a text.
    TransferProgress plain(false, true);
    plain.setProgress(1000, done);
    // firstDifferentRow() gives -1 for equal images, so 0 or more means that something was drawn
    // on top.
    const bool differs = firstDifferentRow(render(&bar, QSize(300, 25)), render(&plain, QSize(300, 25))) >= 0;
    QCOMPARE(differs, !text.isEmpty());
}

void TestPaintedWidgets::textStartsBelowTheTop_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<int>("top");
    // The tops are the first rows the text may touch: 6 in the large variant, 2 in the small.
    QTest::newRow("big") << true << 6;
    QTest::newRow("small") << false << 2;
}

void TestPaintedWidgets::textStartsBelowTheTop()
{
    QFETCH(bool, big);
    QFETCH(int, top);
    TransferProgress withText(true, big);
    TransferProgress without(false, big);
    withText.setProgress(1000, 500);
    without.setProgress(1000, 500);
    const QSize size(300, big ? 25 : 20);
    // The bars differ only in the text mode, so the first differing row is the top of the visible
    // letters.
    const int row = firstDifferentRow(render(&withText, size), render(&without, size));
    QVERIFY(row >= top);
    // How far the letters start below their box depends on the font, hence six rows of tolerance.
    QVERIFY(row <= top + 6);
}

// ---------------------------------------------------------------- spinner

void TestPaintedWidgets::capsuleSizes_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("corner");
    // The numbers hang together, each cut to a whole: outer is (140 - 1) / 2 = 69, height is outer
    // less inner, 69 - 26 = 43, width is 0.23 of the height, 9.89 cut to 9, and the corner is half
    // the width, 4.
    QTest::newRow("140") << 140 << 69 << 26 << 9 << 43 << 4;
    QTest::newRow("120") << 120 << 59 << 22 << 8 << 37 << 4;
    QTest::newRow("50") << 50 << 24 << 9 << 3 << 15 << 1;
    // At this size the factor is 0.35: a height of 9 gives 3.15 and so width 3, where 0.23 would
    // leave 2.
    QTest::newRow("30") << 30 << 14 << 5 << 3 << 9 << 1;
    // The first side past the switch of factors: a height of 10 gives 2.3, cut to 2. At side 32
    // the same height gives 3.5, cut to 3.
    QTest::newRow("33 uses 0.23") << 33 << 16 << 6 << 2 << 10 << 1;
    QTest::newRow("32 uses 0.35") << 32 << 15 << 5 << 3 << 10 << 1;
}

void TestPaintedWidgets::capsuleSizes()
{
    QFETCH(int, side);
    // A static function, so the geometry is checked without painting.
    const ProgressSpinner::Capsule c = ProgressSpinner::capsuleFor(side);
    QTEST(c.outerRadius, "outer");
    QTEST(c.innerRadius, "inner");
    QTEST(c.width, "width");
    QTEST(c.height, "height");
    QTEST(c.cornerRadius, "corner");
}

void TestPaintedWidgets::spinnerPaintsCapsuleAtItsAngle()
{
    ProgressSpinner spinner;
    spinner.setColor(Qt::black);
    // The spinner is never started here and would otherwise paint nothing.
    spinner.setDisplayedWhenStopped(true);
    const QImage image = render(&spinner, QSize(140, 140));
    // Capsule 0 points straight up from the centre (69, 69): 9 px wide,
    // from radius 69 to 26.
    QVERIFY(image.pixelColor(69, 69 - 60).alpha() > 200);
    // Radius 30 is just outside the inner radius of 26, so this probe sits near the lower end of
    // the capsule.
    QVERIFY(image.pixelColor(69, 69 - 30).alpha() > 200);
    QVERIFY(transparentAt(image, 69, 69 - 20)); // inside the inner radius
    QVERIFY(transparentAt(image, 69 + 7, 69 - 60)); // beside the capsule
    // The capsule behind it (30 degrees back, to the left) is fainter.
    const QPoint behind(69 - qRound(50 * 0.5), 69 - qRound(50 * 0.866));
    // The probe is at radius 50, between 26 and 69, with 0.5 and 0.866 as sine and cosine of 30
    // degrees. That is 25 left and 43 up from the centre, at (44, 26).
    const int alpha = image.pixelColor(behind).alpha();
    // Bounded on both sides: the trailing capsule must be visible, yet weaker than the leading
    // one.
    QVERIFY2(alpha > 150 && alpha < 250, qPrintable(QString::number(alpha)));
}

void TestPaintedWidgets::stoppedSpinnerPaintsNothingUnlessAsked()
{
    ProgressSpinner spinner;
    spinner.setColor(Qt::black);
    // Shown before the flag is set, so this checks that hiding while stopped is the default.
    const QImage hidden = render(&spinner, QSize(50, 50));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            QVERIFY(transparentAt(hidden, x, y));
    spinner.setDisplayedWhenStopped(true);
    const QImage shown = render(&spinner, QSize(50, 50));
    // At side 50 the centre is 24 and the capsule reaches from radius 24 to 9; row 5 is at radius
    // 19, inside it.
    QVERIFY(shown.pixelColor(24, 5).alpha() > 200);
}

void TestPaintedWidgets::spinnerWrapsAfterTwelveTicks()
{
    ProgressSpinner spinner;
    // Sent by hand so that the test needs no waiting. The event has id 0 and the spinner was never
    // started, yet each one must turn it, so the handler can't depend on a matching timer id.
    QTimerEvent tick(0);
    for (int i = 1; i <= 12; ++i) {
        QCoreApplication::sendEvent(&spinner, &tick);
        // Steps of 30 degrees: tick 11 gives 330 and tick 12 gives 360, which wraps to 0.
        QCOMPARE(spinner.angle(), (30 * i) % 360);
    }
    QCOMPARE(spinner.angle(), 0);
}

void TestPaintedWidgets::spinnerSlots()
{
    ProgressSpinner spinner;
    QCOMPARE(spinner.sizeHint(), QSize(140, 140));
    // A size with a zero or negative side is ignored as a whole, so the valid 50 isn't taken over
    // either.
    spinner.setSize(0, 50);
    spinner.setSize(50, -1);
    QCOMPARE(spinner.sizeHint(), QSize(140, 140));
    spinner.setSize(30, 30);
    QCOMPARE(spinner.sizeHint(), QSize(30, 30));
    // The height follows the width, which keeps the spinner square.
    QCOMPARE(spinner.heightForWidth(77), 77);

    spinner.setAnimationDelay(200); // stopped: only stored
    QVERIFY(!spinner.isAnimated());
    QCOMPARE(spinner.animationDelay(), 200);
    spinner.startAnimation();
    QVERIFY(spinner.isAnimated());
    QTimerEvent tick(0);
    // No event loop runs in this test, so the spinner's own timer can't add a step and the angle
    // is exactly 30.
    QCoreApplication::sendEvent(&spinner, &tick);
    QCOMPARE(spinner.angle(), 30);
    spinner.startAnimation(); // running: angle back to 0, still running
    QCOMPARE(spinner.angle(), 0);
    QVERIFY(spinner.isAnimated());
    spinner.stopAnimation();
    QVERIFY(!spinner.isAnimated());
    QCOMPARE(spinner.focusPolicy(), Qt::NoFocus);
}

void TestPaintedWidgets::loadingOverlayShowsAndHides()
{
    QWidget window;
    window.resize(700, 520);
    // The window owns the overlay and deletes it at the end of the test.
    LoadingWidget* overlay = new LoadingWidget(&window);
    // Without this the overlay would appear together with its parent when the window is shown.
    overlay->hide();
    window.show();
    // isVisible() is true only if the parents are shown as well, so the window has to be up first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(overlay->minimumSize(), QSize(630, 482));
    overlay->showLoading(QStringLiteral("UPGRADING APPLICATION"), QStringLiteral("Please do not turn off the application"),
                         QStringLiteral("(this may take several minutes)"));
    QVERIFY(overlay->isVisible());
    QVERIFY(overlay->spinner()->isAnimated());
    QStringList texts;
    // Collects the texts of all labels, so the test doesn't depend on which label holds which
    // line.
    for (QLabel* l : overlay->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("UPGRADING APPLICATION")));
    QVERIFY(texts.contains(QStringLiteral("(this may take several minutes)")));
    overlay->hideLoading();
    QVERIFY(!overlay->isVisible());
    // Hiding must stop the spinner too, or its timer would go on behind a hidden overlay.
    QVERIFY(!overlay->spinner()->isAnimated());
}

// ---------------------------------------------------------------- header

void TestPaintedWidgets::quotaColour_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("red");
    // 905 of 1000 is 90.5 percent. The bar shows 90, but the colour goes by the exact share, so it
    // is already red.
    QTest::newRow("905 of 1000") << qint64(1000) << qint64(905) << 90 << true;
    // Exactly 90 percent isn't above the limit and stays blue.
    QTest::newRow("900 of 1000") << qint64(1000) << qint64(900) << 90 << false;
    // Without a total the share counts as 0 whatever is used, and nothing is divided by zero.
    QTest::newRow("total 0") << qint64(0) << qint64(5) << 0 << false;
    QTest::newRow("half") << qint64(1000) << qint64(500) << 50 << false;
}

void TestPaintedWidgets::quotaColour()
{
    QFETCH(qint64, total);
    QFETCH(qint64, used);
    QFETCH(int, value);
    QFETCH(bool, red);
    // The main header has to accept a missing user.
    AppHeader header(0, nullptr);
    header.setQuota(total, used);
    QProgressBar* bar = header.quotaBar();
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->styleSheet().contains(QLatin1String("rgba(222, 95, 95, 255)")), red);
    // An empty bar has no chunk whose colour could be probed.
    if (value == 0)
        return;
    // The percentage text could otherwise lie over the probed pixel.
    bar->setTextVisible(false);
    const QImage image = render(bar, QSize(200, 14));
    // Inside the chunk (margins 6 px, border 1 px).
    const QColor chunk = image.pixelColor(20, 7);
    QVERIFY2(red ? reddish(chunk) : bluish(chunk), qPrintable(chunk.name()));
}

void TestPaintedWidgets::headerKinds()
{
    // Declared before the header that receives its address, so it is destroyed after it.
    User user;
    user.setUserName(QStringLiteral("ann"));
    AppHeader main(0, &user);
    QCOMPARE(main.height(), 56);
    QCOMPARE(main.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(737, 56));
    QCOMPARE(main.pictureLabel()->maximumWidth(), 660);
    QVERIFY(main.quotaBar());
    QVERIFY(!main.titleLabel());
    // The header is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the button itself was hidden.
    QVERIFY(main.userButton()->isHidden());
    main.showUserControls();
    QVERIFY(!main.userButton()->isHidden());
    main.hideUserControls();
    QVERIFY(main.userButton()->isHidden());
    main.setUserName(QStringLiteral("Ann Example"));
    QCOMPARE(main.userButton()->text(), QStringLiteral("Ann Example"));
    // The new name changes only the button's text; the tooltip goes on naming the login of the
    // User object.
    QVERIFY(main.userButton()->toolTip().startsWith(QStringLiteral("Logged in as ann.")));

    QSignalSpy about(&main, &AppHeader::onAboutClicked);
    QPushButton* aboutButton = nullptr;
    // The button has no getter in this test's reach, so it is found by its tooltip; a changed
    // tooltip text breaks the search.
    for (QPushButton* b : main.findChildren<QPushButton*>())
        if (b->toolTip() == QLatin1String("About Quorvel Sync"))
            aboutButton = b;
    QVERIFY(aboutButton);
    aboutButton->click();
    QCOMPARE(about.count(), 1);

    // Kinds 3 and 4 are dialog headers: a title in place of the quota bar, and no user.
    for (unsigned int kind : {3u, 4u}) {
        AppHeader dialog(kind, nullptr, QStringLiteral("Share folder"));
        QVERIFY(!dialog.quotaBar());
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Share folder"));
        // The follow dialog's band reaches its right edge whatever its width.
        QCOMPARE(dialog.pictureLabel()->maximumWidth(), kind == 3 ? 737 : 550);
        // The Ignored policy lets the layout give the picture whatever width there is, regardless
        // of its size hint.
        QCOMPARE(dialog.pictureLabel()->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored, kind == 3);
        // Operations of the main header do nothing here.
        dialog.setQuota(1000, 999);
        dialog.setQuotaFormat(QStringLiteral("x"));
        dialog.setUserName(QStringLiteral("x"));
        dialog.showUserControls();
        dialog.hideUserControls();
        // Unlike the calls above, setting the title does work in this kind of header.
        dialog.setTitle(QStringLiteral("Other"));
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Other"));
    }
}

void TestPaintedWidgets::setIconTwiceKeepsOneOfEach()
{
    AppHeader header(3, nullptr, QStringLiteral("Follow"));
    QPixmap avatar(48, 48);
    avatar.fill(Qt::red);
    header.setIcon(avatar);
    // The second call has to replace the first picture; adding it would make the count below 4.
    header.setIcon(avatar);
    QHBoxLayout* row = header.controlsRow();
    QCOMPARE(row->count(), 3);
    QVERIFY(row->itemAt(0)->widget());
    // Fixes the order in the row: picture, title, then the spacer.
    QCOMPARE(row->itemAt(1)->widget(), static_cast<QWidget*>(header.titleLabel()));
    QVERIFY(row->itemAt(2)->spacerItem());
}

void TestPaintedWidgets::headerDragsItsWindow()
{
    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    // The header is a child, yet dragging it moves the window it sits in.
    AppHeader* header = new AppHeader(4, nullptr, QStringLiteral("Drag me"), false, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // Taken once before anything moves. All later global positions build on it, so they stay fixed
    // while the window shifts.
    const QPoint origin = header->mapToGlobal(QPoint(10, 10));
    // A move with the button held but no press on the header moves nothing.
    QMouseEvent strayMove(QEvent::MouseMove, QPointF(20, 10), QPointF(origin + QPoint(10, 0)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
    // The header may follow a move only after a press on it has set the starting point.
    QCoreApplication::sendEvent(header, &strayMove);
    QCOMPARE(window.pos(), start);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(origin), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(header, &press);
    // A move event names no button of its own; the held one is given in the list of pressed
    // buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(origin + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &move);
    // The window moves by exactly the distance the pointer covered in global coordinates, (30,
    // 20).
    QCOMPARE(window.pos(), start + QPoint(30, 20));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), QPointF(origin + QPoint(30, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &release);
    QCoreApplication::sendEvent(header, &move);
    QCOMPARE(window.pos(), start + QPoint(30, 20));
}

// ---------------------------------------------------------------- chart

void TestPaintedWidgets::barHeightsScaleToTheLargest()
{
    BarChart chart(200, 152);
    chart.addBar(QStringLiteral("Documents"), QStringLiteral(":/resources/bar_blue.png"),
                 QStringLiteral(":/resources/bar_blue_top.png"), QStringLiteral(":/resources/document.png"), 500);
    chart.addBar(QStringLiteral("Music"), QStringLiteral(":/resources/bar_red.png"),
                 QStringLiteral(":/resources/bar_red_top.png"), QStringLiteral(":/resources/music.png"), 1000);
    // The largest value gets the full 100 rows, which is the chart height of 152 less 52; 500 is
    // half of 1000 and gets 50.
    QCOMPARE(chart.barHeight(0), 50);
    QCOMPARE(chart.barHeight(1), 100);
    const QImage image = render(&chart, QSize(200, 152));
    // Baseline at 112; bar centres at the thirds of the width.
    const int x0 = chart.barLeft(0) + 12;
    // The left edge plus 12 is the middle of a bar, as the left edge is the centre less 12.
    const int x1 = chart.barLeft(1) + 12;
    // Whole-number division: 200 / 3 is 66, less 12 gives 54.
    QCOMPARE(chart.barLeft(0), 200 / 3 - 12);
    QVERIFY(bluish(image.pixelColor(x0, 111)));
    // A bar of 50 rows on the baseline at 112 begins at row 62, so 63 is inside and 61 is above
    // it.
    QVERIFY(bluish(image.pixelColor(x0, 63)));
    QVERIFY(!bluish(image.pixelColor(x0, 61)));
    QVERIFY(reddish(image.pixelColor(x1, 111)));
    // The full bar begins at row 12, so 14 is inside and 11 is above it.
    QVERIFY(reddish(image.pixelColor(x1, 14)));
    QVERIFY(!reddish(image.pixelColor(x1, 11)));
    // Column 100 lies between the two bars, where the grey baseline is uncovered.
    QCOMPARE(image.pixelColor(100, 112), QColor(66, 66, 66));
}

void TestPaintedWidgets::threeBarsSpreadBetweenMargins()
{
    // A bar picture 20 pixels wide, so that the left edges are 12, 90, 168.
    QTemporaryDir dir;
    // One row is enough to show a bar, because the picture is stretched to the bar's height; its
    // width sets the width of the bar.
    QImage slice(20, 1, QImage::Format_ARGB32);
    slice.fill(QColor(0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("bar20.png"));
    // Saved to a file because addBar() takes picture paths, not images.
    QVERIFY(slice.save(path));
    BarChart chart(200, 152);
    for (const char* name : {"a", "b", "c"})
        chart.addBar(QString::fromLatin1(name), path, path, path, 100);
    // The first bar keeps a margin of 12, the last ends 12 before the right edge at 188, and the
    // middle one starts halfway between them, at (12 + 168) / 2 = 90.
    QCOMPARE(chart.barLeft(0), 12);
    QCOMPARE(chart.barLeft(1), 90);
    QCOMPARE(chart.barLeft(2), 168);
    const QImage image = render(&chart, QSize(200, 152));
    for (int left : {12, 90, 168}) {
        // The first and last columns of each bar and their outer neighbours pin both edges to the
        // pixel. The values are equal, so row 80 is inside all three bars.
        QVERIFY(bluish(image.pixelColor(left, 80)));
        QVERIFY(bluish(image.pixelColor(left + 19, 80)));
        QVERIFY(!bluish(image.pixelColor(left - 1, 80)));
        QVERIFY(!bluish(image.pixelColor(left + 20, 80)));
    }
    QCOMPARE(chart.label(0), QStringLiteral("a")); // not a category word: shown as is
}

void TestPaintedWidgets::barsWithoutValueHaveNoHeight()
{
    BarChart chart(200, 152);
    chart.addBar(QStringLiteral("Video"), QStringLiteral(":/resources/bar_green.png"),
                 QStringLiteral(":/resources/bar_green_top.png"), QStringLiteral(":/resources/movie.png"), 0);
    chart.addBar(QStringLiteral("Other"), QStringLiteral(":/resources/bar_green.png"),
                 QStringLiteral(":/resources/bar_green_top.png"), QStringLiteral(":/resources/folder2.png"), -5);
    // With no positive value there is no largest one to divide by, and a negative value gives no
    // negative height.
    QCOMPARE(chart.barHeight(0), 0);
    QCOMPARE(chart.barHeight(1), 0);
    // A name without a bar is ignored; the existing bars keep their heights.
    chart.setValue(QStringLiteral("Nothing"), 7);
    QCOMPARE(chart.barHeight(0), 0);
    chart.setValue(QStringLiteral("Video"), 7);
    // The height depends only on the share of the largest value, so even 7 fills the chart when it
    // is the largest.
    QCOMPARE(chart.barHeight(0), 100);
    QCOMPARE(chart.minimumSizeHint(), QSize(40, 100));
}

void TestPaintedWidgets::fileTypePanelCyclesColours()
{
    FiletypeRatio panel(300, 195);
    panel.setCategorySize(QStringLiteral("Music"), 100);
    panel.setCategorySize(QStringLiteral("Documents"), 200);
    // A known category is updated in place, so this adds no second bar and Music keeps its
    // position and colour.
    panel.setCategorySize(QStringLiteral("Music"), 300);
    panel.setCategorySize(QStringLiteral("Other"), 50);
    // Names are compared with case, so this is a fourth category beside Music.
    panel.setCategorySize(QStringLiteral("music"), 10);
    const BarChart& chart = panel.chart();
    QCOMPARE(chart.barCount(), 4);
    QCOMPARE(chart.barHeight(0), 148 - 52); // Music, now the largest
    QCOMPARE(FiletypeRatio::categoryIcon(QStringLiteral("Other")), QStringLiteral(":/resources/folder2.png"));
    // Lower case isn't a known category word and gets the same picture as Other.
    QCOMPARE(FiletypeRatio::categoryIcon(QStringLiteral("music")), QStringLiteral(":/resources/folder2.png"));
    QCOMPARE(FiletypeRatio::categoryIcon(QStringLiteral("Pictures")), QStringLiteral(":/resources/photos.png"));

    // render() resizes the widget and so needs it non-const, while the panel hands out a const
    // reference.
    const QImage image = render(const_cast<BarChart*>(&chart), QSize(280, 148));
    // The colours follow the order in which categories were added, not their names.
    const QColor expected[] = {QColor(82, 141, 213), QColor(7, 229, 240), QColor(232, 26, 17), QColor(6, 232, 36)};
    for (int i = 0; i < 4; ++i) {
        // Row 107 is directly above the baseline at 108. The smallest bar is only about 3 rows
        // high, 96 * 10 / 300, so a higher probe would miss it.
        const QColor c = image.pixelColor(chart.barLeft(i) + 12, 148 - 41);
        // The pictures are compared by exact colour here; rgb() leaves their transparency out.
        QCOMPARE(c.rgb(), expected[i].rgb());
    }
}

void TestPaintedWidgets::fileTypePanelKeepsItsSize()
{
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    FiletypeRatio* panel = new FiletypeRatio(300, 195);
    layout->addWidget(panel);
    // Far larger than the panel, so a panel without a fixed size would be stretched by the layout.
    window.resize(800, 600);
    window.show();
    // By now the layout has been applied and the sizes below are final.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(panel->size(), QSize(300, 195));
    // The chart gets the panel less 20 in width and 47 in height, the same size the colour test
    // renders at.
    QCOMPARE(panel->chart().size(), QSize(280, 148));
    QCOMPARE(panel->objectName(), QStringLiteral("topFrame"));
}

// ---------------------------------------------------------------- status bar

void TestPaintedWidgets::statusSummary_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("inactive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offline");
    // Without inactive folders that part is left out, but zero active folders are still named, in
    // the plural.
    QTest::newRow("none") << 0 << 0 << "0 active folders synced and up to date with this computer" << false;
    QTest::newRow("3 and 0") << 3 << 0 << "3 active folders synced and up to date with this computer" << false;
    QTest::newRow("3 and 2") << 3 << 2
                             << "3 active folders synced and up to date with this computer, 2 inactive folders"
                             << false;
    // A negative count is treated like zero and not mentioned.
    QTest::newRow("negative") << 1 << -1 << "1 active folder synced and up to date with this computer" << false;
    QTest::newRow("1 and 1") << 1 << 1 << "1 active folder synced and up to date with this computer, 1 inactive folder"
                             << false;
    // Offline nothing claims to be up to date.
    QTest::newRow("offline 1") << 1 << 0 << "1 active folder, changes wait for the connection" << true;
    QTest::newRow("offline 3 and 1") << 3 << 1 << "3 active folders, changes wait for the connection, 1 inactive folder"
                                     << true;
}

void TestPaintedWidgets::statusSummary()
{
    QFETCH(int, active);
    QFETCH(int, inactive);
    QWidget normal, progress;
    // Each grid belongs to the strip it is built on and is in place before the controller is
    // created.
    new QGridLayout(&normal);
    new QGridLayout(&progress);
    // Declared after the two strips, so it is destroyed before them.
    StatusBarController status(&normal, &progress);
    status.setActiveFolders(active);
    status.setInactiveFolders(inactive);
    QFETCH(bool, offline);
    // Set after the counts, so the summary has to follow whichever value changes last.
    status.setOffline(offline);
    QTEST(status.summaryText(), "text");
}

void TestPaintedWidgets::statusProgressClearsOncePerRun()
{
    QWidget normal, progress;
    new QGridLayout(&normal);
    new QGridLayout(&progress);
    StatusBarController status(&normal, &progress);
    // The constructor hides the progress strip. The widgets are never shown, so the test asks for
    // isHidden() and not isVisible().
    QVERIFY(progress.isHidden());
    QVERIFY(!normal.isHidden());

    status.showProgress(true);
    status.setStatusText(QStringLiteral("Uploading a.txt"));
    status.setSizeText(QStringLiteral("1 MB of 2 MB"));
    status.setTimeText(QStringLiteral("1 Minute"));
    // Here the done amount comes before the total, the other way round from
    // TransferProgress::setProgress().
    status.setTransferProgress(800, 500, 1, 2); // done above total: full bar
    QCOMPARE(status.transferBar().done(), qint64(500));
    // Only the change from hidden to shown clears the texts, so repeated calls during a run lose
    // nothing.
    status.showProgress(true); // again in the same run: kept
    QCOMPARE(status.statusText(), QStringLiteral("Uploading a.txt"));
    QVERIFY(normal.isHidden());

    status.showProgress(false); // the run ended: texts stay
    QVERIFY(progress.isHidden());
    QCOMPARE(status.sizeText(), QStringLiteral("1 MB of 2 MB"));
    // Clearing happens at the start of a run and not at its end, which is why the size text was
    // still readable above.
    status.showProgress(true); // a new run starts clean
    QVERIFY(status.statusText().isEmpty());
    QVERIFY(status.sizeText().isEmpty());
    QVERIFY(status.timeText().isEmpty());
    // A reset bar stands at 0 of 100, not 0 of 0.
    QCOMPARE(status.transferBar().total(), qint64(100));
    QCOMPARE(status.transferBar().done(), qint64(0));
}

void TestPaintedWidgets::statusStripsMayGoFirst()
{
    // The window deletes its strips before or after the controller; either
    // order frees each label once.
    QWidget* window = new QWidget;
    QWidget* normal = new QWidget(window);
    QWidget* progress = new QWidget(window);
    new QGridLayout(normal);
    new QGridLayout(progress);
    // The strips became children of the window before the controller, so deleting the window
    // normally takes them first and the controller has to cope with their absence.
    StatusBarController* status = new StatusBarController(normal, progress, window);
    status->setStatusText(QStringLiteral("x"));
    delete window;

    QWidget normal2, progress2;
    new QGridLayout(&normal2);
    new QGridLayout(&progress2);
    // The opposite order: the controller goes while both strips and their grids live on.
    delete new StatusBarController(&normal2, &progress2);
    QVERIFY(normal2.layout()->count() >= 0);

    // Without grids the controller still works and frees its rows.
    QWidget bare1, bare2;
    // Neither widget has a layout, so layout() returns null and there is no grid to put the labels
    // into.
    StatusBarController bare(&bare1, &bare2);
    bare.setActiveFolders(1);
    QVERIFY(bare.summaryText().startsWith(QStringLiteral("1 active")));
}

// Provides the QApplication that must exist before any widget or pixmap is made.
QTEST_MAIN(TestPaintedWidgets)
#include "tst_paintedwidgets.moc"
