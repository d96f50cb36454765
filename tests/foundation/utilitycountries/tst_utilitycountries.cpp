/*
 * Checks the country table in both directions, from name to code and from code to name. The table
 * is shared by the whole process and is built by the first call of countryNames(); until then
 * lookups return empty strings. The first test therefore depends on running before the others,
 * while those call countryNames() themselves and can be run alone.
 */
#include "foundation/utils/utility.h"

#include <QtTest>

class TestUtilityCountries : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the table is not built yet.
    void lookupsDoNotBuildTheTable();
    void sortedNames();
    void codes_data();
    void codes();
    void everyNameFindsItsCode();
};

void TestUtilityCountries::lookupsDoNotBuildTheTable()
{
    // Sweden is in the table, so the empty result can only mean that it has not been built. The
    // same lookup succeeds after the countryNames() call below.
    QCOMPARE(Utility::countryCode(QStringLiteral("Sweden")), QString());
    QCOMPARE(Utility::countryName(QStringLiteral("se")), QString());
    QCOMPARE(Utility::countryNames().size(), 242);
    QCOMPARE(Utility::countryCode(QStringLiteral("Sweden")), QStringLiteral("se"));
}

void TestUtilityCountries::sortedNames()
{
    const QStringList names = Utility::countryNames();
    QCOMPARE(names.size(), 242);
    QCOMPARE(names.first(), QStringLiteral("Afghanistan"));
    QCOMPARE(names.last(), QStringLiteral("Zimbabwe"));
    // Code-unit order: capitals sort before lower-case letters.
    QVERIFY(names.indexOf(QStringLiteral("USA Minor Outlying Islands"))
            < names.indexOf(QStringLiteral("Uganda")));
    // Strictly less, so this rules out duplicate names as well as a wrong order.
    for (int i = 1; i < names.size(); ++i)
        QVERIFY2(names.at(i - 1) < names.at(i), qPrintable(names.at(i)));
    // A second call gives the same list; the table is built once.
    QCOMPARE(Utility::countryNames(), names);
}

void TestUtilityCountries::codes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << "Sweden" << "se";
    QTest::newRow("other case") << "sweden" << "";
    // Great Britain and United Kingdom keep separate codes, gb and uk, so that each code leads
    // back to one name.
    QTest::newRow("historical code") << "Great Britain" << "gb";
    QTest::newRow("current code") << "United Kingdom" << "uk";
    QTest::newRow("old spelling") << "Azerbaidjan" << "az";
    // Names are stored with their character references as written, and a lookup has to use that
    // same spelling.
    QTest::newRow("reference kept") << "S. Georgia &amp; S. Sandwich Isls." << "gs";
    QTest::newRow("reference resolved finds nothing") << "S. Georgia & S. Sandwich Isls." << "";
    QTest::newRow("numeric reference") << "Ivory Coast (Cote D&#39;Ivoire)" << "ci";
    QTest::newRow("comma in name") << "Congo, The Democratic Republic of the" << "cd";
    QTest::newRow("empty") << "" << "";
}

void TestUtilityCountries::codes()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    // Builds the table in case this function is run on its own.
    Utility::countryNames();
    QCOMPARE(Utility::countryCode(name), code);
    if (!code.isEmpty())
        QCOMPARE(Utility::countryName(code), name);
}

void TestUtilityCountries::everyNameFindsItsCode()
{
    const QStringList names = Utility::countryNames();
    QSet<QString> codes;
    for (const QString &name : names) {
        const QString code = Utility::countryCode(name);
        QVERIFY2(code.size() == 2 && code == code.toLower(), qPrintable(name));
        QCOMPARE(Utility::countryName(code), name);
        codes.insert(code);
    }
    // 242 names with 242 different codes: together with the reverse lookups above, the mapping is
    // one to one.
    QCOMPARE(codes.size(), names.size());
    QCOMPARE(Utility::countryName(QStringLiteral("xx")), QString());
}

QTEST_GUILESS_MAIN(TestUtilityCountries)
#include "tst_utilitycountries.moc"
