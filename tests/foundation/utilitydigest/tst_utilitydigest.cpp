/*
 * Compares the client's digest with one computed independently by libcrypto, and checks the
 * transfer log lines and the bounds of the random numbers. The digest tests join user, realm and
 * password with colons themselves, so a change in order, separator or encoding on the client's
 * side shows up. The log tests announce the exact lines before the call that must produce them.
 */
#include "../../support/capturedlines.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QtTest>
#include <openssl/evp.h>

namespace {

// MD5 through libcrypto, independent of the Qt hash the client uses.
QString opensslMd5Hex(const QByteArray &data)
{
    // Large enough for any digest libcrypto offers. MD5 sets length to 16, which makes 32 hex
    // digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_md5(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace

class TestUtilityDigest : public QObject
{
    Q_OBJECT

private slots:
    void digestHa1_data();
    void digestHa1();
    void digestHa1KnownValue();
    void digestHa1Distinguishes();
    void printBytesDifferentials();
    void randomInt();
};

void TestUtilityDigest::digestHa1_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "anna" << "secret";
    QTest::newRow("empty password") << "anna" << "";
    // Colons inside the parts are not escaped, so the hashed text simply contains five of them
    // less one: a:b:realm:c:d.
    QTest::newRow("colons") << "a:b" << "c:d";
    QTest::newRow("non-ascii password") << "anna" << QString::fromUtf8("pässwörd-日本");
    QTest::newRow("non-ascii user") << QString::fromUtf8("łukasz") << "x";
}

void TestUtilityDigest::digestHa1()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    // Each part is encoded as UTF-8, which only the non-ASCII rows can tell from Latin-1.
    const QByteArray joined = user.toUtf8() + ':' + QV_DIGEST_REALM.toUtf8() + ':' + password.toUtf8();
    const QString digest = Utility::digestHa1(user, password);
    QCOMPARE(digest, opensslMd5Hex(joined));
    QCOMPARE(digest.length(), 32);
    QCOMPARE(digest, digest.toLower());
}

void TestUtilityDigest::digestHa1KnownValue()
{
    // RFC 2617's own example, computed with its realm, pins the join order.
    const QString joined = QStringLiteral("Mufasa:testrealm@host.com:Circle Of Life");
    // First checks the helper against a published value. The client is compared after that, with
    // its own realm in place of the example's.
    QCOMPARE(opensslMd5Hex(joined.toUtf8()), QStringLiteral("939e7578ed9e3c518a452acee763bce9"));
    QCOMPARE(Utility::digestHa1(QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life")),
             opensslMd5Hex(QStringLiteral("Mufasa:%1:Circle Of Life").arg(QV_DIGEST_REALM).toUtf8()));
}

void TestUtilityDigest::digestHa1Distinguishes()
{
    const QString lower = Utility::digestHa1(QStringLiteral("anna"), QStringLiteral("pw"));
    QVERIFY(lower != Utility::digestHa1(QStringLiteral("Anna"), QStringLiteral("pw")));
    QVERIFY(lower != Utility::digestHa1(QStringLiteral("anna"), QStringLiteral("pW")));
    // Empty credentials are hashed like any others and do not produce an empty result.
    QVERIFY(!Utility::digestHa1(QString(), QString()).isEmpty());
}

void TestUtilityDigest::printBytesDifferentials()
{
    // Times are in microseconds: from 1000000 to 3000000 is 2.00 s. 250 of 1000 bytes is 25.00%,
    // and 500 bytes a second rounds to 0.00 MB/s.
    QTest::ignoreMessage(QtDebugMsg, "Encrypted 1000 bytes into 250 bytes ==> 25.00%\n");
    QTest::ignoreMessage(QtDebugMsg, "Done in 2.00 s ==> 0.00 MB/s\n");
    Utility::printBytesDifferentials(QStringLiteral("Encrypted"), 1000000, 3000000, 1000, 250);

    // 16 extra bytes on 2097152 vanish in the rounding. A megabyte is 1048576 bytes here: 2 of
    // them in 0.5 s make 4.00 MB/s, where a decimal megabyte would give 4.19.
    QTest::ignoreMessage(QtDebugMsg, "Encrypted 2097152 bytes into 2097168 bytes ==> 100.00%\n");
    QTest::ignoreMessage(QtDebugMsg, "Done in 0.50 s ==> 4.00 MB/s\n");
    Utility::printBytesDifferentials(QStringLiteral("Encrypted"), 0, 500000, 2097152, 2097168);

    // Nothing at all for empty input or output.
    CapturedLines logged;
    Utility::printBytesDifferentials(QStringLiteral("Encrypted"), 0, 1000000, 1000, 0);
    Utility::printBytesDifferentials(QStringLiteral("Encrypted"), 0, 1000000, 0, 250);
    // A negative size is treated like an empty one.
    Utility::printBytesDifferentials(QStringLiteral("Encrypted"), 0, 1000000, -4, 250);
    QCOMPARE(CapturedLines::all(), QStringList());
}

void TestUtilityDigest::randomInt()
{
    for (int i = 0; i < 20; ++i)
        QCOMPARE(Utility::randomInt(7, 7), 7);
    QSet<int> seen;
    // Both bounds are included, so five values are possible. With even draws the chance that 500
    // of them miss one is negligible.
    for (int i = 0; i < 500; ++i) {
        const int value = Utility::randomInt(-2, 2);
        QVERIFY(value >= -2 && value <= 2);
        seen.insert(value);
    }
    QCOMPARE(seen.size(), 5);
    // With the bounds reversed the first argument comes back.
    QCOMPARE(Utility::randomInt(5, 1), 5);
}

QTEST_MAIN(TestUtilityDigest)
#include "tst_utilitydigest.moc"
