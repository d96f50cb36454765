/*
 * Checks the text helpers of Utility: sizes and durations in words, time differences, elided text,
 * XML escaping, Atom entries, relative dates and debug output of DOM nodes. A slot whose name ends
 * in _data fills a table, and Qt Test then runs the slot of the same name once per row, fetching
 * the columns by name. The remaining slots hold their inputs themselves. Escaped text is also
 * turned back, by unescapeXml() or by a real XML parser, so that escaping and reading have to
 * agree. No state is shared between the slots.
 */
#include "foundation/utils/utility.h"

#include <QDomDocument>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>

class TestUtilityText : public QObject
{
    Q_OBJECT

private slots:
    void readableFileSize_data();
    void readableFileSize();
    void readableFileSizeValue();
    void readableTime_data();
    void readableTime();
    void msecsBetween_data();
    void msecsBetween();
    void elidedText();
    void escapeXml_data();
    void escapeXml();
    void escapeXmlAttribute_data();
    void escapeXmlAttribute();
    void createAtomEntry();
    void relativeDateTimeText();
    void debugDomNode();
};

void TestUtilityText::readableFileSize_data()
{
    // A row's values must have exactly the column's type, hence 0.0 and not 0. String literals are
    // the exception and become QString.
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("expected");
    const double kib = 1024;
    QTest::newRow("zero") << 0.0 << "0 B";
    // The step to the next unit comes above 1024, not at it. One byte more gives 1025 / 1024 =
    // 1.001, which prints as "1 kB" because kB has no decimals.
    QTest::newRow("exactly 1024 stays bytes") << 1024.0 << "1024 B";
    QTest::newRow("1025 moves up") << 1025.0 << "1 kB";
    QTest::newRow("2048") << 2048.0 << "2 kB";
    // The decimals grow with the unit: one for MB, two for GB and TB, three for EB, four for YB.
    QTest::newRow("1.5 MiB") << 1.5 * kib * kib << "1.5 MB";
    QTest::newRow("1.25 GiB") << 1.25 * kib * kib * kib << "1.25 GB";
    QTest::newRow("2 TiB") << 2 * kib * kib * kib * kib << "2.00 TB";
    // 2^63 is 8 * 2^60, so 8 EB. It is one more than the largest qint64, which is why the column
    // is a double.
    QTest::newRow("2^63") << 9223372036854775808.0 << "8.000 EB";
    QTest::newRow("negative") << -5.0 << "-5 B";
    // 1024^8 bytes are 1 YB. With no larger unit to move to, the number itself passes 1024.
    QTest::newRow("beyond the table stays in YB") << 4096.0 * std::pow(1024.0, 8) << "4096.0000 YB";
}

void TestUtilityText::readableFileSize()
{
    QFETCH(double, bytes);
    QFETCH(QString, expected);
    QCOMPARE(Utility::readableFileSize(bytes), expected);
}

void TestUtilityText::readableFileSizeValue()
{
    // The number alone, without unit or formatting: 1024 is not yet divided, while 1.5 * 1024 *
    // 1024 is divided twice.
    QCOMPARE(Utility::readableFileSizeValue(1024), 1024.0);
    QCOMPARE(Utility::readableFileSizeValue(1.5 * 1024 * 1024), 1.5);
}

void TestUtilityText::readableTime_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("rounding");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << qint64(0) << false << "0 Seconds";
    // With rounding the smallest unit is the minute, so even zero is given in minutes.
    QTest::newRow("0 rounded") << qint64(0) << true << "0 Minutes";
    QTest::newRow("1") << qint64(1) << false << "1 Second";
    QTest::newRow("59") << qint64(59) << false << "59 Seconds";
    QTest::newRow("29 rounded down") << qint64(29) << true << "0 Minutes";
    // Half a minute rounds up: 30 s give 1 minute, 89 s (1 min 29 s) stay at 1, and 90 s give 2.
    QTest::newRow("30 rounded up") << qint64(30) << true << "1 Minute";
    QTest::newRow("89 rounded down") << qint64(89) << true << "1 Minute";
    QTest::newRow("90 rounded up") << qint64(90) << true << "2 Minutes";
    QTest::newRow("3600") << qint64(3600) << false << "1 Hour";
    // 3600 + 2 * 60 + 5. Rounded, the 5 seconds are dropped and the hour and minutes stay.
    QTest::newRow("3725") << qint64(3725) << false << "1 Hour, 2 Minutes, 5 Seconds";
    QTest::newRow("3725 rounded") << qint64(3725) << true << "1 Hour, 2 Minutes";
    QTest::newRow("one of each") << qint64(86400 + 3600 + 60 + 1) << false
                                 << "1 Day, 1 Hour, 1 Minute, 1 Second";
    QTest::newRow("2 days rounded") << qint64(2 * 86400) << true << "2 Days";
    // Units that are zero are left out, in the middle too: no "0 Hours, 0 Minutes".
    QTest::newRow("days and seconds") << qint64(3 * 86400 + 7) << false << "3 Days, 7 Seconds";
    QTest::newRow("negative") << qint64(-75) << false << "0 Seconds";
    QTest::newRow("negative rounded") << qint64(-75) << true << "0 Minutes";
    // Rounding half away from zero would make this -1 minute; negative durations have to read as
    // zero in both modes.
    QTest::newRow("negative half rounded") << qint64(-30) << true << "0 Minutes";
}

void TestUtilityText::readableTime()
{
    QFETCH(qint64, seconds);
    QFETCH(bool, rounding);
    QFETCH(QString, expected);
    QCOMPARE(Utility::readableTime(seconds, rounding), expected);
}

void TestUtilityText::msecsBetween_data()
{
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<qint64>("expected");
    // 2024 is a leap year, so 29 February follows. UTC keeps the local daylight-saving rules out
    // of the result.
    const QDateTime lateEvening(QDate(2024, 2, 28), QTime(23, 30), Qt::UTC);
    const QDateTime pastMidnight(QDate(2024, 2, 29), QTime(0, 30), Qt::UTC);
    QTest::newRow("across midnight") << lateEvening << pastMidnight << qint64(3600 * 1000);
    // The order of the arguments does not matter; the result is the distance, not a signed
    // difference.
    QTest::newRow("across midnight, reversed") << pastMidnight << lateEvening << qint64(3600 * 1000);
    QTest::newRow("equal") << lateEvening << lateEvening << qint64(0);
    QTest::newRow("same day with millis")
        << QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 250), Qt::UTC)
        << QDateTime(QDate(2024, 1, 1), QTime(9, 0, 0, 0), Qt::UTC) << qint64(3600 * 1000 + 250);
    // From noon on the 1st to 06:00 on the 4th are 2 days and 18 hours: 66 hours, or 237600000 ms.
    QTest::newRow("several days")
        << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)
        << QDateTime(QDate(2024, 1, 4), QTime(6, 0), Qt::UTC) << qint64((2 * 24 + 18) * 3600 * 1000LL);
}

void TestUtilityText::msecsBetween()
{
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(qint64, expected);
    QCOMPARE(Utility::msecsBetween(a, b), expected);
}

void TestUtilityText::elidedText()
{
    QImage image(400, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QString text = QStringLiteral("A rather long folder name for a tile");
    // Limits are derived from measured widths, not fixed pixel counts, so the test holds for
    // whatever default font the machine has.
    const auto width = [&](const QString &t) {
        return painter.boundingRect(QRect(0, 0, 400, 100), Qt::AlignLeft | Qt::AlignTop, t).width();
    };

    // Wide enough: unchanged.
    QCOMPARE(Utility::elidedText(text, width(text), &painter), text);

    // Narrower: the longest prefix plus ".." that fits.
    const int limit = width(text) / 2;
    const QString elided = Utility::elidedText(text, limit, &painter);
    QVERIFY(elided.endsWith(QLatin1String("..")));
    const QString prefix = elided.left(elided.length() - 2);
    QVERIFY(text.startsWith(prefix));
    // These two checks together pin the longest prefix: it fits with its dots, and one more
    // character would not.
    QVERIFY(width(elided) <= limit);
    QVERIFY(width(text.left(prefix.length() + 1) + QLatin1String("..")) > limit);

    // Narrower than ".." itself.
    QCOMPARE(Utility::elidedText(text, 1, &painter), QStringLiteral(".."));
}

void TestUtilityText::escapeXml_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("markup") << "a<b&c>" << "a&lt;b&amp;c&gt;";
    // Quotes need no escaping in element content; escapeXmlAttribute() is the one that replaces
    // double quotes.
    QTest::newRow("quotes kept") << "it's \"x\"" << "it's \"x\"";
    // Reading "&amp;lt;" back must stop at "&lt;". Decoding the ampersand first and the brackets
    // afterwards would run on to "<".
    QTest::newRow("reference text") << "&lt;" << "&amp;lt;";
    QTest::newRow("double ampersand") << "&&amp;" << "&amp;&amp;amp;";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("escaped reference") << "&amp;lt;" << "&amp;amp;lt;";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Größe <日本>") << QString::fromUtf8("Größe &lt;日本&gt;");
}

void TestUtilityText::escapeXml()
{
    QFETCH(QString, plain);
    QFETCH(QString, escaped);
    QCOMPARE(Utility::escapeXml(plain), escaped);
    QCOMPARE(Utility::unescapeXml(escaped), plain);
}

void TestUtilityText::escapeXmlAttribute_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("quote") << "say \"hi\"" << "say &quot;hi&quot;";
    // Unescaped, the first quote would end the value after x and the rest would become a second
    // attribute. The attribute count in escapeXmlAttribute() checks this.
    QTest::newRow("injection") << "x\" a=\"1" << "x&quot; a=&quot;1";
    QTest::newRow("markup and apostrophe") << "a<b&c>'" << "a&lt;b&amp;c&gt;'";
    // An XML parser turns literal line breaks and tabs in an attribute value into blanks; as
    // character references they survive.
    QTest::newRow("line breaks and tab") << "a\nb\r\tc" << "a&#10;b&#13;&#9;c";
    QTest::newRow("reference text") << "&quot;" << "&amp;quot;";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë ✓") << QString::fromUtf8("Zoë ✓");
}

void TestUtilityText::escapeXmlAttribute()
{
    QFETCH(QString, plain);
    QFETCH(QString, escaped);
    QCOMPARE(Utility::escapeXmlAttribute(plain), escaped);
    // A parser reads the value back exactly, as the only attribute.
    QDomDocument document;
    QVERIFY(document.setContent("<a v=\"" + escaped + "\"/>"));
    QCOMPARE(document.documentElement().attributes().count(), 1);
    QCOMPARE(document.documentElement().attribute("v"), plain);
}

void TestUtilityText::createAtomEntry()
{
    const QString entry = Utility::createAtomEntry(QStringLiteral("report.pdf"), QStringLiteral("body"),
                                                   QStringLiteral("application/pdf"));
    QCOMPARE(entry, QStringLiteral("<atom:entry xmlns:atom=\"http://www.w3.org/2005/Atom\">"
                                   "<atom:title>report.pdf</atom:title>"
                                   "<atom:content type=\"application/pdf\">body</atom:content>"
                                   "</atom:entry>"));

    QDomDocument document;
    // The second argument turns on namespace processing, without which namespaceURI() would be
    // empty.
    QVERIFY(document.setContent(entry, true));
    QCOMPARE(document.documentElement().namespaceURI(), QStringLiteral("http://www.w3.org/2005/Atom"));

    // The arguments go in as given: the caller escapes them.
    QVERIFY(!document.setContent(Utility::createAtomEntry(QStringLiteral("a&b"), QString(), QString())));
    QVERIFY(document.setContent(
        Utility::createAtomEntry(Utility::escapeXml(QStringLiteral("a&b")), QString(), QString())));
    // The first child is the title, and the parser has turned "a&amp;b" back into the plain text.
    QCOMPARE(document.documentElement().firstChildElement().text(), QStringLiteral("a&b"));
}

void TestUtilityText::relativeDateTimeText()
{
    const QDate today = QDate::currentDate();
    QCOMPARE(Utility::relativeDateTimeText(QDateTime(today, QTime(9, 5))), QStringLiteral("Today 09:05"));
    QCOMPARE(Utility::relativeDateTimeText(QDateTime(today.addDays(1), QTime(18, 30))),
             QStringLiteral("Tomorrow 18:30"));
    // Five days ahead is neither today nor tomorrow, so the date itself is written, without the
    // year.
    const QDateTime later(today.addDays(5), QTime(7, 0));
    QCOMPARE(Utility::relativeDateTimeText(later), later.toString(QStringLiteral("dd/MM hh:mm")));
}

void TestUtilityText::debugDomNode()
{
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<a><b>t</b></a>")));
    QString out;
    // The temporary QDebug is gone at the end of the statement, so the text is complete when it is
    // compared. The blanks around "after" are the ones QDebug puts between items.
    QDebug(&out) << document.documentElement() << "after";
    QCOMPARE(out, QStringLiteral("  <a>\n    <b>t</b>\n  </a>\n after "));
}

// Measuring and painting text in elidedText() needs the application object that this macro
// creates.
QTEST_MAIN(TestUtilityText)
#include "tst_utilitytext.moc"
