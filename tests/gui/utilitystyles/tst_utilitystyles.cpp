/*
 * Pins down the look that UiUtility gives to buttons, lists, boxes and scroll bars, mostly by
 * comparing style sheets as text. Because Qt reports a broken sheet only as a warning while a
 * widget is polished, a message handler gathers such warnings in parseWarnings; init() empties the
 * list before each test, and tests that polish their widgets expect it to be empty still. Other
 * tests paint with ShadowTextStyle into an image and examine its pixels, or check that cached
 * pixmaps outlive their files.
 */
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"
#include "gui/widgets/shadowtextstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Warnings that the style-sheet parser writes while widgets are polished.
QStringList parseWarnings;
// Filled in by initTestCase() with the handler that was active before. collectWarnings() calls it
// without a check, so it must not be installed in any other way.
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Matches the wording of the parser's messages, such as "Could not parse stylesheet", without
    // regard to case. Each message is passed on afterwards whether it matched or not, so the test
    // log stays complete.
    if (type == QtWarningMsg && text.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        parseWarnings << text;
    previousHandler(type, context, text);
}

// Returns the sheet a button has after being given the kind, starting from the sheet in "before".
// The button is never shown, so the text is not parsed here and no warnings arise.
QString styledSheet(unsigned kind, const QString &before = QString())
{
    QPushButton button;
    button.setStyleSheet(before);
    UiUtility::setButtonStyle(&button, kind);
    return button.styleSheet();
}

bool hasShadowStyle(const QWidget &widget)
{
    // Looks among the widget's children, so the style is found only if the widget owns it. The
    // dynamic_cast works whether or not ShadowTextStyle declares Q_OBJECT.
    const auto styles = widget.findChildren<QStyle *>();
    for (QStyle *style : styles) {
        if (dynamic_cast<ShadowTextStyle *>(style))
            return true;
    }
    return false;
}

// The exact text for button kind 15, which setMessageBoxStyle() also puts at the end of its sheet.
// A change to that look therefore shows up in two tests and is corrected here once.
const QString kFlatBlue = QStringLiteral(
    "QPushButton {border-radius:2px;}QPushButton {color:#fff;font-size:12px;font-family:\"Segoe UI\";}"
    "QPushButton {padding:3px 15px 4px 15px;}QPushButton {background-color:#408BE7;}"
    "QPushButton::hover {background-color:#63A0EB;}");

} // namespace

class TestUtilityStyles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void buttonKinds_data();
    void buttonKinds();
    void buttonSheetsAsWritten_data();
    void buttonSheetsAsWritten();
    void sharedLooks();
    void sheetIsAppended();
    void kindAboveRange();
    void shadowTextDrawing();
    void shadowTextEmptyAndNoRole();
    void toolButtons_data();
    void toolButtons();
    void comboBox();
    void listScrollBar();
    void messageBox();
    void checkBoxAndScrollBar();
    void dropShadow();
    void pixmapCache();

private:
    QTemporaryDir m_dir;
};

void TestUtilityStyles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Stays installed for the rest of the run and needs to be in place before the first widget is
    // polished.
    previousHandler = qInstallMessageHandler(collectWarnings);
}

void TestUtilityStyles::init()
{
    parseWarnings.clear();
}

void TestUtilityStyles::buttonKinds_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<bool>("shadow");
    const QSize none(0, 0);
    const QSize unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Runs one past the last kind that has a look: 16 is the out-of-range value that
    // kindAboveRange examines, and it must leave the sizes at Qt's defaults, which are the two
    // constants above.
    for (unsigned kind = 0; kind <= 16; ++kind) {
        QSize minimum = none;
        QSize maximum = unbounded;
        if (kind == 8 || kind == 9)
            minimum = QSize(217, 61);
        else if (kind == 10)
            minimum = QSize(53, 25);
        else if (kind == 14)
            minimum = maximum = QSize(217, 100);
        // Only kinds 8 and 9 are expected to draw their caption with the shadow style.
        QTest::addRow("kind %u", kind) << kind << minimum << maximum << (kind == 8 || kind == 9);
    }
}

void TestUtilityStyles::buttonKinds()
{
    QFETCH(unsigned, kind);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(bool, shadow);
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Next"), &window);
    UiUtility::setButtonStyle(button, kind);
    window.show();
    // Polishing is what makes Qt parse the sheet, so without it the check for warnings below would
    // prove nothing.
    button->ensurePolished();
    QCoreApplication::processEvents();
    QCOMPARE(parseWarnings, QStringList());
    QCOMPARE(button->text(), QStringLiteral("Next"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->minimumSize(), minimum);
    QCOMPARE(button->maximumSize(), maximum);
    QCOMPARE(hasShadowStyle(*button), shadow);
}

void TestUtilityStyles::buttonSheetsAsWritten_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QString>("sheet");
    const QString focus = QStringLiteral("QPushButton:focus {border:none;outline:none;}");
    // Kinds 6 and 13 differ only in font-weight:bold. Kind 7 sets 14px in both states and names no
    // font family. All three end in the same focus rule, which removes the frame.
    QTest::newRow("link") << 6u
                          << "QPushButton { color: #232323; font-size:11px;font-family:Segoe-UI; }"
                             "QPushButton:hover { color: rgba(91, 134, 196, 255); }" + focus;
    QTest::newRow("large link") << 7u
                                << "QPushButton { color: #232323; font-size: 14px; }"
                                   "QPushButton:hover { color: rgba(91, 134, 196, 255); font-size: 14px; }" + focus;
    QTest::newRow("bold link") << 13u
                               << "QPushButton { color: #232323;font-weight:bold; font-size:11px;font-family:Segoe-UI; }"
                                  "QPushButton:hover { color: rgba(91, 134, 196, 255); }" + focus;
    QTest::newRow("flat blue") << 15u << kFlatBlue;
}

void TestUtilityStyles::buttonSheetsAsWritten()
{
    QFETCH(unsigned, kind);
    QFETCH(QString, sheet);
    // Compared to the letter, spaces included, so even a harmless reformatting of the sheet has to
    // be repeated in the table.
    QCOMPARE(styledSheet(kind), sheet);
}

void TestUtilityStyles::sharedLooks()
{
    // Kinds 2 and 4 are two numbers for one look.
    QCOMPARE(styledSheet(4), styledSheet(2));
    // The small yellow button is disabled exactly like the large one.
    const auto disabledRule = [](const QString &sheet) {
        // Cuts out the text from the selector up to, but not including, the next closing brace:
        // "QPushButton:disabled {color:#888888;}" would give "QPushButton:disabled
        // {color:#888888;".
        const int start = sheet.indexOf(QLatin1String("QPushButton:disabled"));
        return sheet.mid(start, sheet.indexOf(QLatin1Char('}'), start) - start);
    };
    const QString small = styledSheet(5);
    QVERIFY(small.contains(QLatin1String("font-size:9px")));
    QCOMPARE(disabledRule(small), disabledRule(styledSheet(2)));
    // Equality alone would not tell which colour a disabled button gets, so the grey is checked
    // separately.
    QVERIFY(disabledRule(small).contains(QLatin1String("#888888")));
    // The green button is disabled with half-transparent colours.
    QVERIFY(disabledRule(styledSheet(0)).contains(QLatin1String("rgba(35, 161, 35, 150)")));
    QVERIFY(styledSheet(0).contains(QLatin1String(
        "qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 rgba(35, 161, 35, 255), "
        "stop:1 rgba(51, 210, 51, 255))")));
}

void TestUtilityStyles::sheetIsAppended()
{
    const QString own = QStringLiteral("QPushButton {margin:2px;}");
    const QString rules = styledSheet(3);
    // Rules already on the button stay in front. In a style sheet the later of two equally
    // specific rules wins, so the kind's look overrides them where they clash.
    QCOMPARE(styledSheet(3, own), own + rules);
    QPushButton button;
    UiUtility::setButtonStyle(&button, 3);
    UiUtility::setButtonStyle(&button, 3);
    // Nothing is replaced on a second call: the same rules stand there twice, so repeated styling
    // makes the sheet grow.
    QCOMPARE(button.styleSheet(), rules + rules);
}

void TestUtilityStyles::kindAboveRange()
{
    const QString own = QStringLiteral("QPushButton {color:red;}");
    QPushButton button(QStringLiteral("Skip"));
    button.setStyleSheet(own);
    // The first value without a look. Sheet and caption stay as they were, but the pointing hand
    // is set all the same, unlike setToolButtonStyle(), which does nothing at all for an unknown
    // kind.
    UiUtility::setButtonStyle(&button, 16);
    QCOMPARE(button.styleSheet(), own);
    QCOMPARE(button.text(), QStringLiteral("Skip"));
    QVERIFY(button.testAttribute(Qt::WA_SetCursor));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
}

void TestUtilityStyles::shadowTextDrawing()
{
    ShadowTextStyle style;
    // Blue appears neither in the black fill nor in the grey text, so a blue pixel can only come
    // from the copy behind the text.
    style.setBackgroundColor(QColor(0, 0, 255));
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Without smoothing, the glyphs consist of pixels in the pure colour, which can be compared
    // for equality; blended edges would match neither colour.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Centred, the copy lies one pixel lower than the text and shows below it.
    style.drawItemText(&painter, QRect(5, 5, 190, 50), Qt::AlignCenter, QPalette(), false,
                       QStringLiteral("MMMM|||"), QPalette::WindowText);
    painter.end();
    bool disabledColour = false;
    bool shadowColour = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // For an RGB32 image pixel() reports full opacity, just as qRgb() does, so the two
            // values can be compared directly.
            const QRgb pixel = image.pixel(x, y);
            disabledColour |= pixel == qRgb(220, 220, 220);
            shadowColour |= pixel == qRgb(0, 0, 255);
        }
    }
    // Skips only if neither colour was found, which means that no glyph was drawn. If just one is
    // missing, the test goes on and fails below.
    if (!disabledColour && !shadowColour)
        QSKIP("no font to draw with");
    // A disabled text without dithering or etching: the disabled colour over
    // a copy in the background colour that shows at its edge.
    QVERIFY(disabledColour);
    QVERIFY(shadowColour);
}

void TestUtilityStyles::shadowTextEmptyAndNoRole()
{
    ShadowTextStyle style;
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // An unusual colour, so that any change of the pen by the drawing call would be noticed.
    const QPen pen(QColor(1, 2, 3));
    painter.setPen(pen);
    style.drawItemText(&painter, QRect(0, 0, 100, 40), Qt::AlignLeft, QPalette(), true, QString(),
                       QPalette::WindowText);
    // With empty text the style must leave the painter as it found it.
    QCOMPARE(painter.pen(), pen);
    // Without a text role both copies use the background colour, and the
    // pen stays set to it.
    style.drawItemText(&painter, QRect(0, 0, 100, 40), Qt::AlignLeft, QPalette(), true,
                       QStringLiteral("x"), QPalette::NoRole);
    // White is the style's background colour as long as setBackgroundColor() has not been called,
    // as is the case here.
    QCOMPARE(painter.pen().color(), QColor(255, 255, 255));
    painter.end();
}

void TestUtilityStyles::toolButtons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<QString>("firstRule");
    // The two kinds differ in icon size and in their first rule; the pressed and hover rules that
    // the test appends are common to both.
    QTest::newRow("kind 0") << 0 << QSize(16, 32)
                            << "QToolButton {border:none;background:transparent;text-align:left;}";
    QTest::newRow("kind 1") << 1 << QSize(16, 16)
                            << "QToolButton {color:#444;font-family:Tahoma;font-size: 11px;font-style:italic;"
                               "border:none;background:transparent;text-align:left;}";
}

void TestUtilityStyles::toolButtons()
{
    QFETCH(int, kind);
    QFETCH(QSize, iconSize);
    QFETCH(QString, firstRule);
    QToolButton button;
    UiUtility::setToolButtonStyle(&button, kind);
    QCOMPARE(button.iconSize(), iconSize);
    QCOMPARE(button.styleSheet(),
             firstRule + "\nQToolButton:pressed {border:none;padding-bottom:0px;text-align:left;}"
                         "\nQToolButton:hover {text-decoration:underline;}");
    QVERIFY(button.autoRaise());
    QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);

    // Another kind touches nothing at all.
    QToolButton other;
    // Read from the untouched button because the default icon size depends on the platform's
    // style.
    const QSize defaultIcons = other.iconSize();
    UiUtility::setToolButtonStyle(&other, 2);
    QCOMPARE(other.styleSheet(), QString());
    QCOMPARE(other.iconSize(), defaultIcons);
    QVERIFY(!other.autoRaise());
    // Shows that no cursor was set at all, which the shape alone could not tell from an ordinary
    // arrow set on purpose.
    QVERIFY(!other.testAttribute(Qt::WA_SetCursor));
    QCOMPARE(other.toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void TestUtilityStyles::comboBox()
{
    QComboBox box;
    box.addItems({QStringLiteral("Sweden"), QStringLiteral("Norway")});
    UiUtility::setComboBoxStyle(&box);
    box.show();
    box.ensurePolished();
    // The drop-down list is a widget with a sheet of its own, so it is polished and checked
    // separately from the box.
    auto *list = qobject_cast<QListView *>(box.view());
    QVERIFY(list);
    list->ensurePolished();
    QCoreApplication::processEvents();
    QCOMPARE(parseWarnings, QStringList());
    // Each rule ends in one closing brace, so this counts the rules: six, with none lost or
    // doubled.
    QCOMPARE(box.styleSheet().count(QLatin1Char('}')), 6);
    QVERIFY(box.styleSheet().startsWith(QLatin1String("QComboBox {margin-bottom:5px;")));
    QVERIFY(box.styleSheet().contains(QLatin1String("ComboBoxArrowBlue_Inverted.png")));
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    QVERIFY(list->styleSheet().startsWith(QLatin1String("QListView {border:1px solid #0056c1;")));
    QVERIFY(list->styleSheet().contains(QLatin1String("QListView::item:hover {padding:1px -1px 1px -1px;")));
    // The sheet ends with the scroll-bar rules that listScrollBar spells out in full.
    QVERIFY(list->styleSheet().endsWith(QLatin1String(
        "QListView QScrollBar::handle:vertical {border: 1px solid #888; background-color: #4182d7;"
        "min-height: 20px; border-radius:2px;}")));
}

void TestUtilityStyles::listScrollBar()
{
    QListView list;
    // The sheet is passed in and the scroll-bar rules are added behind it, in one step. The
    // horizontal bar is switched off as well.
    UiUtility::setListScrollBarStyle(&list, QStringLiteral("QListView {color:#fff;}"));
    QCOMPARE(list.styleSheet(),
             QStringLiteral("QListView {color:#fff;}"
                            "QListView QScrollBar:vertical {border:none;background:white;width:10px;}"
                            "QListView QScrollBar::add-line:vertical{width:none;height:none;background:white;border:none;}"
                            "QListView QScrollBar::up-arrow:vertical{border:none;background:none;}"
                            "QListView QScrollBar::handle:vertical {border: 1px solid #888; background-color: #4182d7;"
                            "min-height: 20px; border-radius:2px;}"));
    QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestUtilityStyles::messageBox()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    // Read before styling, since the caption for OK comes from the toolkit and varies with
    // platform and language.
    const QString okCaption = box.button(QMessageBox::Ok)->text();
    UiUtility::setMessageBoxStyle(&box);
    QCOMPARE(box.styleSheet(),
             QStringLiteral("QMessageBox {background-color: #fff;}QLabel {color:#444;font-family:Tahoma;font-size: 12px;}")
                 + kFlatBlue);
    // Yes, No and Cancel receive fixed captions while OK keeps its own. The buttons have to exist
    // when the style is applied, because captions are set on buttons and are not part of the
    // sheet.
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("Yes"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("No"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    QCOMPARE(box.button(QMessageBox::Ok)->text(), okCaption);
    // A box without those buttons is styled all the same.
    QMessageBox plain;
    UiUtility::setMessageBoxStyle(&plain);
    QCOMPARE(plain.styleSheet(), box.styleSheet());
}

void TestUtilityStyles::checkBoxAndScrollBar()
{
    QCheckBox check;
    // Unlike setButtonStyle(), this call replaces the sheet: the red rule must be gone from the
    // full text compared below.
    check.setStyleSheet(QStringLiteral("QCheckBox {color:red;}"));
    UiUtility::setCheckBoxStyle(&check);
    const QString icons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
    QCOMPARE(check.styleSheet(),
             "QCheckBox {color:#444;font-family:Tahoma;font-size: 11px;}"
             "QCheckBox:focus {outline:none;border:none; }"
             "QCheckBox::indicator { width:19px;height:22px;}"
             "QCheckBox::indicator:unchecked { image: url(" + icons + "checkbox.png);}"
             "QCheckBox::indicator:unchecked:hover { image: url(" + icons + "checkbox_hover.png);}"
             "QCheckBox::indicator:checked { image: url(" + icons + "checkbox_checked.png);}"
             "QCheckBox::indicator:checked:hover { image: url(" + icons + "checkbox_checked_hover.png);}");

    QWidget area;
    area.setStyleSheet(QStringLiteral("QWidget {color:red;}"));
    UiUtility::setScrollBarStyle(&area);
    QVERIFY(area.styleSheet().startsWith(QLatin1String(
        "QScrollBar:vertical {border:none;background:white;width:10px;margin-top:0px;margin-bottom:0px;}")));
    // The scroll-bar style drops an earlier sheet too, so a caller with rules of its own has to
    // add them after the call.
    QVERIFY(!area.styleSheet().contains(QLatin1String("color:red")));
    // Polishing makes Qt parse both sheets without showing the widgets, so that any parser warning
    // is in the list before it is compared.
    check.ensurePolished();
    area.ensurePolished();
    QCOMPARE(parseWarnings, QStringList());
}

void TestUtilityStyles::dropShadow()
{
    QWidget widget;
    UiUtility::setDropShadow(&widget, QColor(10, 20, 30));
    // The widget owns the effect, so the test has nothing to delete.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget.graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->blurRadius(), 5.0);
    QCOMPARE(effect->offset(), QPointF(1, 1));
    QCOMPARE(effect->color(), QColor(10, 20, 30));
}

void TestUtilityStyles::pixmapCache()
{
    // A file that cannot be read gives a null pixmap, which callers can test for.
    QVERIFY(Utility::cachedPixmap(m_dir.filePath(QStringLiteral("missing.png"))).isNull());

    // The format comes from the data, not from the name.
    const QString path = m_dir.filePath(QStringLiteral("picture.dat"));
    // An uneven size of 7 by 5 makes the picture easy to recognise when it comes back, and would
    // reveal swapped sides.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is named explicitly because the ending .dat tells QImage nothing about how to
    // write the file.
    QVERIFY(image.save(path, "PNG"));
    const QPixmap first = Utility::cachedPixmap(path);
    QCOMPARE(first.size(), QSize(7, 5));
    // Later calls are served from the cache.
    QVERIFY(QFile::remove(path));
    // The file is gone by now, so the size can come only from the cache. It also means that a
    // picture changed on disk may go on being served in its old form.
    QCOMPARE(Utility::cachedPixmap(path).size(), QSize(7, 5));
    QPixmapCache::clear();
    // With the cache emptied the missing file shows again, which proves that QPixmapCache was the
    // only place where the picture was kept.
    QVERIFY(Utility::cachedPixmap(path).isNull());
}

QTEST_MAIN(TestUtilityStyles)
#include "tst_utilitystyles.moc"
