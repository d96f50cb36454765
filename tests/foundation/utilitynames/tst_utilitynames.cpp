/*
 * Covers the helpers for addresses, file names, client ids, languages and the documents folder.
 * Settings are sent to a temporary directory before anything reads them, and the language tables
 * are filled once in initTestCase(), which the later lookups rely on. The client id tests read the
 * settings back through QSettings, so they pin the stored key as well as the returned value. The
 * last test depends on being the first caller of qvUserDocumentsPath() in the process, since the
 * path is kept from then on.
 */
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestUtilityNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isValidEmail_data();
    void isValidEmail();
    void isValidUsername();
    void fileNames_data();
    void fileNames();
    void clientId();
    void languages_data();
    void languages();
    void initLanguagesTwice();
    void execCommand();
    void documentsPathTakenOnce();

private:
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir home;
};

void TestUtilityNames::initTestCase()
{
    QVERIFY(home.isValid());
    // Settings go to a private place, never to the user's own file.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // QSettings objects made without arguments take their file from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Sync"));
    Utility::initLanguages();
}

void TestUtilityNames::isValidEmail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plain") << "anna@example.com" << true;
    QTest::newRow("dotted local part") << "anna.maria_b-c@mail.example.org" << true;
    QTest::newRow("two-letter domain") << "a@b.se" << true;
    // The last part of the domain may have two to four letters, as the rows on either side of
    // these limits show.
    QTest::newRow("four-letter domain") << "a@b.info" << true;
    QTest::newRow("five-letter domain") << "a@b.email" << false;
    QTest::newRow("one-letter domain") << "a@b.c" << false;
    QTest::newRow("upper case") << "Anna@example.com" << false;
    QTest::newRow("no at") << "anna.example.com" << false;
    QTest::newRow("no top-level domain") << "anna@example" << false;
    QTest::newRow("empty local part") << "@example.com" << false;
    // Each dot in the local part needs a character between it and the next.
    QTest::newRow("double dot") << "a..b@example.com" << false;
    QTest::newRow("plus sign") << "a+b@example.com" << false;
    // A pattern that ends in a plain $ also matches before a final line feed, so this row catches
    // a missing strict end anchor.
    QTest::newRow("trailing line feed") << "a@example.com\n" << false;
    QTest::newRow("leading space") << " a@example.com" << false;
}

void TestUtilityNames::isValidEmail()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(Utility::isValidEmail(address), valid);
}

void TestUtilityNames::isValidUsername()
{
    QVERIFY(!Utility::isValidUsername(QString()));
    // Null and empty strings are refused alike; blanks inside a name are accepted.
    QVERIFY(!Utility::isValidUsername(QStringLiteral("")));
    QVERIFY(Utility::isValidUsername(QStringLiteral("Anna Maria")));
    QVERIFY(Utility::isValidUsername(QStringLiteral("x")));
}

void TestUtilityNames::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("repaired");
    QTest::newRow("ordinary") << "Report 2024.final.pdf" << "Report 2024.final.pdf";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("colon") << "a:b" << "a_b";
    // Without the C++ escapes these are nine characters, and each becomes one underscore.
    QTest::newRow("all nine") << "\\/*?\"<>|:" << "_________";
    // Neighbours are not merged: the two characters in ">|" give two underscores.
    QTest::newRow("mixed") << "x<y>|z?.txt" << "x_y__z_.txt";
    QTest::newRow("non-ASCII kept") << QString::fromUtf8("Größe*日本") << QString::fromUtf8("Größe_日本");
    QTest::newRow("other punctuation kept") << "a#b%c&d(e)[f]" << "a#b%c&d(e)[f]";
}

void TestUtilityNames::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, repaired);
    // A name counts as valid exactly when the repair would leave it alone.
    QCOMPARE(Utility::isValidFileName(name), name == repaired);
    QCOMPARE(Utility::replaceIllegalChars(name), repaired);
    QCOMPARE(Utility::replaceIllegalChars(name).length(), name.length());
    // Repairing has to be enough in one pass.
    QVERIFY(Utility::isValidFileName(repaired));
}

void TestUtilityNames::clientId()
{
    // The pattern is anchored at both ends and wants braces and lower-case hex digits, so extra
    // text around the id fails.
    static const QRegularExpression uuidForm(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}")));

    const QString anna = Utility::clientId(QStringLiteral("anna"));
    QVERIFY2(uuidForm.match(anna).hasMatch(), qPrintable(anna));
    // The second call has to find the stored id and not make a new one.
    QCOMPARE(Utility::clientId(QStringLiteral("anna")), anna);

    const QString bert = Utility::clientId(QStringLiteral("bert"));
    QVERIFY(uuidForm.match(bert).hasMatch());
    QVERIFY(bert != anna);

    // Kept in the settings file under the account's group, so it survives
    // a restart.
    {
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("anna/_xClientId")).toString(), anna);
    }
    QVERIFY(QFile::exists(QSettings().fileName()));

    // A stored empty value counts as absent and is replaced.
    QSettings().setValue(QStringLiteral("carl/_xClientId"), QString());
    const QString carl = Utility::clientId(QStringLiteral("carl"));
    QVERIFY(uuidForm.match(carl).hasMatch());

    // The empty group uses the top-level key.
    const QString top = Utility::clientId(QString());
    // With no group name the key stands alone, without a leading slash.
    QCOMPARE(QSettings().value(QStringLiteral("_xClientId")).toString(), top);
    QVERIFY(top != anna && top != bert);
}

void TestUtilityNames::languages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("en") << "en" << "English";
    // The table has a plain C here. Lookups by name compare exactly, so this row and the table
    // must be changed together.
    QTest::newRow("cs plain C") << "cs" << QString::fromUtf8("Ceština");
    QTest::newRow("no") << "no" << QString::fromUtf8("Norsk - Bokmål");
    QTest::newRow("ja") << "ja" << QString::fromUtf8("日本語");
    QTest::newRow("ko") << "ko" << QString::fromUtf8("한국의");
    QTest::newRow("tw") << "tw" << QString::fromUtf8("正體字");
    QTest::newRow("zh") << "zh" << QString::fromUtf8("中文");
}

// Goes both ways, so a name shared by two languages would lead back to the wrong code for one of
// them.
void TestUtilityNames::languages()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(Utility::languageName(code), name);
    QCOMPARE(Utility::languageCode(name), code);
}

void TestUtilityNames::initLanguagesTwice()
{
    QCOMPARE(Utility::languageNames.size(), 15);
    QCOMPARE(Utility::languageCodes.size(), 15);
    // Copies, because the call below works on the shared tables themselves.
    const auto names = Utility::languageNames;
    const auto codes = Utility::languageCodes;
    Utility::initLanguages();
    QCOMPARE(Utility::languageNames, names);
    QCOMPARE(Utility::languageCodes, codes);

    QCOMPARE(Utility::languageName(QStringLiteral("xx")), QString());
    // Codes and names are both matched with their case; a miss gives an empty string.
    QCOMPARE(Utility::languageName(QStringLiteral("EN")), QString());
    QCOMPARE(Utility::languageCode(QStringLiteral("english")), QString());
}

void TestUtilityNames::execCommand()
{
    // A shell would print a path here, so the empty result already shows that the output is not
    // passed on.
    QCOMPARE(Utility::execCommand(QStringLiteral("echo $HOME/.config")), QString());
    // Nothing is run.
    const QString marker = home.filePath(QStringLiteral("ran"));
    // An empty result alone would not prove much, as touch prints nothing. The missing marker file
    // does.
    QCOMPARE(Utility::execCommand(QStringLiteral("touch ") + marker), QString());
    QVERIFY(!QFile::exists(marker));
}

void TestUtilityNames::documentsPathTakenOnce()
{
    // HOME is put back at the end, because it belongs to the whole process.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.filePath(QStringLiteral("first")).toUtf8());
    // This call fixes the path, so any earlier call in the process would make the comparison below
    // fail.
    const QString first = qvUserDocumentsPath();
    QCOMPARE(first, home.filePath(QStringLiteral("first/Documents")));
    // A later change of the documents location is not seen until the next start.
    qputenv("HOME", home.filePath(QStringLiteral("second")).toUtf8());
    QCOMPARE(qvUserDocumentsPath(), first);
    qputenv("HOME", savedHome);
}

QTEST_MAIN(TestUtilityNames)
#include "tst_utilitynames.moc"
