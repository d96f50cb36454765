// The one parse of outside XML: what it takes, what it refuses before any
// tree is built, and that a refused text leaves no document behind.

#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QtTest>

using GuardedXml::Kind;

namespace {

// Builds one chain of elements, each inside the one before: nested(2) gives <a><a></a></a>. The
// depth is the number of elements, with the root as level 1.
QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// The root is an element too, so the text holds count + 1 of them: siblings(3) has four.
QByteArray siblings(int count)
{
    return "<r>" + QByteArray("<x/>").repeated(count) + "</r>";
}

} // namespace

// Qt Test calls each private slot as a test, once for each row that the slot of the same name with
// _data adds. A new test needs only a new slot, and its data slot must keep that suffix.
class TestGuardedXml : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void refusedTextLeavesNoDocument();
    void textOfCharacters();
    void treeAsTheTreeParserBuildsIt_data();
    void treeAsTheTreeParserBuildsIt();
};

void TestGuardedXml::texts_data()
{
    QTest::addColumn<QByteArray>("text");
    // The kind travels as an int, so the enum needs no meta-type declaration; texts() casts it
    // back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("refusal");  // a part of the reason; empty when taken

    const int listing = int(Kind::Listing);
    const int device = int(Kind::DeviceDocument);
    // The limits are read from the guard itself, so the rows at the edge stay at the edge when a
    // bound is changed.
    const GuardedXml::Bounds bounds = GuardedXml::boundsOf(Kind::Listing);
    QTest::newRow("an answer") << QByteArray("<?xml version=\"1.0\"?><atom:feed><atom:entry><atom:title>a</atom:title>"
                                             "</atom:entry></atom:feed>") << listing << QString();
    QTest::newRow("prefixes nobody declared") << QByteArray("<vlm:r><fs:folder id=\"1\"/></vlm:r>") << listing
                                              << QString();
    QTest::newRow("as deep as allowed") << nested(bounds.depth) << listing << QString();
    QTest::newRow("one level deeper") << nested(bounds.depth + 1) << listing << QStringLiteral("nested deeper");
    // At seven bytes a level this is 350,000 bytes of text, and the reason given must still be the
    // depth and not the size.
    QTest::newRow("50,000 deep") << nested(50000) << device << QStringLiteral("nested deeper");
    // The root takes one place of the allowance: with a bound of 10, siblings(9) makes 10 elements
    // and is taken, while siblings(10) in the next row makes 11.
    QTest::newRow("as many elements as allowed") << siblings(int(bounds.elements) - 1) << listing << QString();
    QTest::newRow("one element more") << siblings(int(bounds.elements)) << listing << QStringLiteral("elements");
    // The filler alone has as many bytes as the kind allows, and the two tags put the text seven
    // bytes over. Apart from its size the text is well formed.
    QTest::newRow("larger than its kind") << ("<r>" + QByteArray(int(GuardedXml::boundsOf(Kind::UpdateOffer).bytes), 'x')
                                              + "</r>")
                                          << int(Kind::UpdateOffer) << QStringLiteral("larger than");
    // No bytes at all has a reason of its own, while white space alone counts as badly formed.
    QTest::newRow("empty") << QByteArray() << listing << QStringLiteral("empty");
    QTest::newRow("only white space") << QByteArray(" \n") << listing << QStringLiteral("not well formed");
    QTest::newRow("cut short") << QByteArray("<r><entry>abc</entry><entry>de") << listing
                               << QStringLiteral("not well formed");
    QTest::newRow("text only") << QByteArray("Service unavailable") << listing << QStringLiteral("not well formed");
    QTest::newRow("two document elements") << QByteArray("<r/><r/>") << listing << QStringLiteral("not well formed");
    QTest::newRow("garbage after the end") << QByteArray("<r/>junk") << listing << QStringLiteral("not well formed");
    QTest::newRow("document type") << QByteArray("<!DOCTYPE html><html/>") << listing
                                   << QStringLiteral("document type");
    // Expanded, &b; would be four times "aaaa", 16 characters. The expected reason names the
    // document type, so the declaration alone must be enough for the refusal.
    QTest::newRow("entity bomb") << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>")
                                 << listing << QStringLiteral("document type");
    // XML predefines only amp, lt, gt, apos and quot; nbsp belongs to HTML and needs a
    // declaration.
    QTest::newRow("undeclared entity") << QByteArray("<r>&nbsp;</r>") << listing << QStringLiteral("not well formed");
    QTest::newRow("unclosed HTML element") << QByteArray("<html><meta charset=\"utf-8\"><body/></html>") << listing
                                           << QStringLiteral("not well formed");
}

void TestGuardedXml::texts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(QString, refusal);
    QDomDocument document;
    QString why;
    const bool taken = GuardedXml::parse(text, Kind(kind), &document, &why);
    // An empty refusal marks a row that must be taken. Both branches also run check() on the same
    // text, so that it and parse() cannot come to different verdicts.
    if (refusal.isEmpty()) {
        QVERIFY2(taken, qPrintable(why));
        QVERIFY(!document.documentElement().isNull());
        // check() reports acceptance as a null string, not merely an empty one.
        QVERIFY(GuardedXml::check(text, Kind(kind)).isNull());
    } else {
        QVERIFY(!taken);
        QVERIFY2(why.contains(refusal), qPrintable(why));
        QVERIFY(GuardedXml::check(text, Kind(kind)).contains(refusal));
    }
}

void TestGuardedXml::refusedTextLeavesNoDocument()
{
    // A document filled before is emptied, and a text cut short leaves none
    // of what came before the cut.
    QDomDocument document;
    QVERIFY(GuardedXml::parse(QByteArray("<r><a/></r>"), Kind::Answer, &document));
    // The same document object is used again, so an element left from the first call would show
    // below. The cut falls inside a third <a, after two complete ones.
    QVERIFY(!GuardedXml::parse(QByteArray("<r id=\"7\"><a/><a/><a"), Kind::Answer, &document));
    QVERIFY(document.documentElement().isNull());
    QVERIFY(document.elementsByTagName(QStringLiteral("a")).isEmpty());
}

void TestGuardedXml::textOfCharacters()
{
    // The settings files are read as text; their snapshot nests as deep as
    // the folders on the disk do.
    QDomDocument document;
    const QString deep = QString::fromLatin1(nested(1000));
    QVERIFY(GuardedXml::parse(deep, Kind::LegacySettings, &document));
    QVERIFY(!GuardedXml::parse(QString::fromLatin1(nested(5000)), Kind::LegacySettings, &document));
    // The text taken as LegacySettings two lines above is refused here, so the depth limit has to
    // follow the kind.
    QVERIFY(!GuardedXml::parse(deep, Kind::Answer, &document));
    QVERIFY(GuardedXml::parse(QStringLiteral("<user name=\"\u00e5sa\"/>"), Kind::LegacySettings, &document));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("name")), QStringLiteral("\u00e5sa"));
}

void TestGuardedXml::treeAsTheTreeParserBuildsIt_data()
{
    // The tree is built from the guard's own read; every reader of it walks
    // the tree QDomDocument's parser would have made of the same text.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("a listing") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<atom:feed xmlns:atom=\"a\" count=\"2\">\n"
        "  <atom:entry><atom:title>a b.txt</atom:title><dc:md5>00ff</dc:md5>\n"
        "    <atom:link rel=\"enclosure\" href=\"/d/1?x=1&amp;y=2\" length=\"12\"/></atom:entry>\n</atom:feed>\n");
    QTest::newRow("white space between elements, kept inside text")
        << QByteArray("<r>\n\t<a> x </a>  <b>\r\n</b><c>   </c></r>");
    // The row mixes characters written as references with the same ones written plainly: &#160;
    // and the bytes c2 a0 are both the no-break space.
    QTest::newRow("character references around white space")
        << QByteArray("<r><a>&amp; &amp;</a><b>&#32;</b><c>&#160;</c><d>\xc2\xa0</d><e>&lt;x&gt; &#x41;</e></r>");
    QTest::newRow("CDATA, comments and instructions")
        << QByteArray("<!-- before --><?app do it?><r><![CDATA[<not a tag>]]> text <!-- in --><a/><?x y?></r>");
    QTest::newRow("mixed text and elements") << QByteArray("<r>one<a>two</a>three<b/> four </r>");
    QTest::newRow("attributes with prefixes and quotes")
        << QByteArray("<vlm:r fs:id='1' name=\"&quot;q&quot; &apos;\" e=\"\"><x a=\"\xc3\xa5\"/></vlm:r>");
    QTest::newRow("a standalone declaration") << QByteArray("<?xml version='1.0' standalone='yes'?><r/>");
}

void TestGuardedXml::treeAsTheTreeParserBuildsIt()
{
    QFETCH(QByteArray, text);
    QDomDocument expected;
    QString error;
    // The false turns namespace processing off, so a prefix stays part of the tag name and need
    // not be declared.
    QVERIFY2(expected.setContent(text, false, &error), qPrintable(error));
    QDomDocument built;
    QString why;
    QVERIFY2(GuardedXml::parse(text, Kind::Listing, &built, &why), qPrintable(why));
    // With an indent of -1 toString() adds no white space of its own, so a text node lost or
    // gained shows up in the comparison.
    QCOMPARE(built.toString(-1), expected.toString(-1));
    QCOMPARE(built.documentElement().text(), expected.documentElement().text());
    QDomDocument fromCharacters;
    // The same text as characters must give the same tree, even where its declaration names a byte
    // encoding.
    QVERIFY(GuardedXml::parse(QString::fromUtf8(text), Kind::Listing, &fromCharacters));
    QCOMPARE(fromCharacters.toString(-1), expected.toString(-1));
}

QTEST_MAIN(TestGuardedXml)
#include "tst_guardedxml.moc"
