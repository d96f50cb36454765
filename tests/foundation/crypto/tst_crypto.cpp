/*
 * Tests the file encryption by its sizes, its exact bytes and its behaviour on damaged input.
 * Plaintext goes through Crypto in pieces of 512 bytes and is compared with the openssl command
 * line, which gets a key and IV derived here without the code under test. Decryption is tested
 * both for a whole file and for a stream fed in chunks: initiate_decrypt comes first, then
 * decrypt_data with a flag on the last call. The tests share one temporary directory, where fixed
 * file names are overwritten from test to test.
 */
#include "foundation/encryption/encryption.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The salt every client uses, as bytes: the constants 0x51c0a7e5 and
// 0x9e3d27b1, each least significant byte first. Pinned here because files
// encrypted by one client must open in every other.
const QByteArray kSalt = QByteArray::fromHex("e5a7c051b1273d9e");

// Key and IV as OpenSSL's EVP_BytesToKey makes them (SHA-1, 5 rounds),
// written out here with Qt's own SHA-1, apart from the code under test.
void deriveIndependently(const QByteArray& passphrase, QByteArray* key, QByteArray* iv)
{
    // A key of 32 bytes and an IV of 16 make 48. SHA-1 gives 20 bytes a block, so the loop runs
    // three times and the last 12 of the 60 bytes are dropped.
    QByteArray material;
    QByteArray previous;
    while (material.size() < 48) {
        // Each block starts from the one before it, followed by passphrase and salt. In the first
        // turn previous is empty, so only those two are hashed.
        QByteArray block = QCryptographicHash::hash(previous + passphrase + kSalt, QCryptographicHash::Sha1);
        // Counting starts at 1 because the hash above is the first of the five rounds.
        for (int round = 1; round < 5; ++round)
            block = QCryptographicHash::hash(block, QCryptographicHash::Sha1);
        material += block;
        previous = block;
    }
    *key = material.left(32);
    *iv = material.mid(32, 16);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// Objects that encrypt are made with Crypto(0) and those that decrypt with Crypto(1).
class TestCrypto : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the full path, or an empty string if the file cannot be opened or is written short.
    // The file is closed on return, so its bytes are flushed before the path is used.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // A file that cannot be opened gives the same empty result as an empty file.
    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Encrypts with the default passphrase from offset 0. The result also stays on disk as
    // "cipher", which the whole-file decryption test reads, so another call in between would
    // replace its input.
    QByteArray encrypted(const QByteArray& plain)
    {
        const QString in = write(QStringLiteral("plain"), plain);
        const QString out = dir.filePath(QStringLiteral("cipher"));
        Crypto crypto(0);
        // The temporary byte arrays live until the end of this full expression, so the pointers
        // from constData() are valid during the call but must not be kept.
        const qint64 written = crypto.encrypt_file(Crypto::defaultPassphrase().toUtf8().constData(),
                                                   QFile::encodeName(in).constData(),
                                                   QFile::encodeName(out).constData(), 0, nullptr);
        // A wrong return value gives a marker text instead of the bytes, so the comparison in the
        // calling test fails and shows the cause.
        if (written != Crypto::cipherSize(plain.size()))
            return QByteArray("size differs");
        return read(out);
    }

    // One piece through the openssl command line with the given key and IV.
    QByteArray opensslPiece(const QByteArray& piece, const QByteArray& key, const QByteArray& iv, bool decrypt)
    {
        QProcess openssl;
        // With -K and -iv the key and IV are used as given: openssl derives nothing and writes no
        // salt header, so its output holds only the cipher blocks.
        QStringList args{ QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                          QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                          QString::fromLatin1(iv.toHex()) };
        if (decrypt)
            args.append(QStringLiteral("-d"));
        openssl.start(QStringLiteral("openssl"), args);
        if (!openssl.waitForStarted(10000))
            return QByteArray("no openssl");
        openssl.write(piece);
        // Closing the channel signals the end of the input. Until then openssl would wait for more
        // and not write its last, padded block.
        openssl.closeWriteChannel();
        openssl.waitForFinished(10000);
        return openssl.exitCode() == 0 ? openssl.readAllStandardOutput() : QByteArray("openssl failed");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // QSettings() takes its storage place from these two names, so they must be set before its
        // first use. This keeps the test away from other applications' settings.
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_crypto"));
        // Removes a value that an interrupted earlier run could have left, as the passphrase test
        // expects the default at first.
        QSettings().remove(QStringLiteral("encryption/passphrase"));
    }

    // Padding adds 1 to 16 bytes to each piece, so 512 becomes 528 and a full block of 16 becomes
    // 32. For 2001 bytes there are three full pieces and a rest of 465, which is padded to 480. An
    // empty input has no piece and thus no padding.
    void sizesOfTheLayout_data()
    {
        QTest::addColumn<qint64>("plain");
        QTest::addColumn<qint64>("cipher");
        QTest::newRow("empty") << qint64(0) << qint64(0);
        QTest::newRow("one byte") << qint64(1) << qint64(16);
        QTest::newRow("100") << qint64(100) << qint64(112);
        QTest::newRow("a block") << qint64(16) << qint64(32);
        QTest::newRow("a piece") << qint64(512) << qint64(528);
        QTest::newRow("a piece and a byte") << qint64(513) << qint64(544);
        QTest::newRow("two pieces") << qint64(1024) << qint64(1056);
        QTest::newRow("2001") << qint64(2001) << qint64(3 * 528 + 480);
    }

    void sizesOfTheLayout()
    {
        QFETCH(qint64, plain);
        QFETCH(qint64, cipher);
        QCOMPARE(Crypto::cipherSize(plain), cipher);
        // The formula is compared with the real output as well, since cipherSize() alone could be
        // wrong in the same way as the expected table.
        QCOMPARE(qint64(encrypted(randomBytes(int(plain))).size()), cipher);
    }

    // Every piece of 512 bytes is encrypted alone, from the same IV, with
    // padding: the openssl command line, given a key and IV derived apart
    // from the code under test, must produce the same bytes piece by piece,
    // and read them back.
    void layoutMatchesAnIndependentImplementation_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one short piece") << 100;
        QTest::newRow("exactly one piece") << 512;
        // This is 1613 bytes: three full pieces, and a rest of 77 that is padded to 80.
        QTest::newRow("pieces and a rest") << 512 * 3 + 77;
        QTest::newRow("pieces and a block") << 512 * 2 + 16;
    }

    void layoutMatchesAnIndependentImplementation()
    {
        QFETCH(int, size);
        QByteArray key, iv;
        deriveIndependently(Crypto::defaultPassphrase().toUtf8(), &key, &iv);
        const QByteArray plain = randomBytes(size);
        const QByteArray cipher = encrypted(plain);

        QByteArray expected;
        // mid() returns what is left when fewer than 512 bytes remain, so the last piece needs no
        // special case.
        for (int at = 0; at < plain.size(); at += 512)
            expected += opensslPiece(plain.mid(at, 512), key, iv, false);
        QCOMPARE(cipher.toHex(), expected.toHex());

        QByteArray back;
        // The step is 528 here because each full piece has grown by one padding block.
        for (int at = 0; at < cipher.size(); at += 528)
            back += opensslPiece(cipher.mid(at, 528), key, iv, true);
        QCOMPARE(back, plain);
    }

    void equalPiecesEncryptEqually()
    {
        const QByteArray piece = randomBytes(512);
        const QByteArray cipher = encrypted(piece + piece);
        QCOMPARE(cipher.size(), 1056);
        // The IV starts afresh with each piece and nothing is chained across the border, so equal
        // pieces give equal cipher bytes.
        QCOMPARE(cipher.left(528), cipher.mid(528));
    }

    // However the answer arrives in chunks, the plaintext is the same as a
    // decryption of the whole file.
    void streamingEqualsWholeFile_data()
    {
        QTest::addColumn<int>("chunk");
        // The sizes lie around the 528 bytes of an encrypted piece: one byte at a time, just
        // below, exact, just above, and more than the whole stream in a single call.
        for (int chunk : { 1, 527, 528, 529, 100000 })
            QTest::newRow(qPrintable(QString::number(chunk))) << chunk;
    }

    void streamingEqualsWholeFile()
    {
        QFETCH(int, chunk);
        // 3996 bytes are seven pieces of 512 and a rest of 412, which give 7 * 528 + 416 = 4112
        // cipher bytes. The stream therefore ends in a short piece.
        const QByteArray plain = randomBytes(528 * 7 + 300);
        const QByteArray cipher = encrypted(plain);

        Crypto whole(1);
        const QString out = dir.filePath(QStringLiteral("whole"));
        QCOMPARE(whole.decrypt_file(Crypto::defaultPassphrase().toUtf8().constData(),
                                    QFile::encodeName(dir.filePath(QStringLiteral("cipher"))).constData(),
                                    QFile::encodeName(out).constData()),
                 qint64(plain.size()));
        QCOMPARE(read(out), plain);

        Crypto stream(1);
        QVERIFY(stream.initiate_decrypt(Crypto::defaultPassphrase()));
        QByteArray got;
        for (int at = 0; at < cipher.size(); at += chunk) {
            QByteArray in = cipher.mid(at, chunk);
            QByteArray piece;
            // The last argument must be true for the final chunk only. With chunks of 528 the last
            // one starts at 3696, and 3696 + 528 is past 4112.
            QVERIFY(stream.decrypt_data(in, piece, at + chunk >= cipher.size()));
            got += piece;
        }
        QVERIFY(!stream.hasFailed());
        QCOMPARE(got, plain);
    }

    void aFullPieceWaitsForTheLastCall()
    {
        const QByteArray cipher = encrypted(randomBytes(512));
        Crypto stream(1);
        QVERIFY(stream.initiate_decrypt(Crypto::defaultPassphrase()));
        QByteArray in = cipher;
        QByteArray out;
        // A complete piece is held back, because the stream cannot yet know whether more will
        // follow. The call succeeds with no output, so an empty result is no sign of failure.
        QVERIFY(stream.decrypt_data(in, out, false));
        QVERIFY(out.isEmpty());
        QByteArray none;
        // An empty input with the last flag set releases the piece held back, with its 16 bytes of
        // padding removed.
        QVERIFY(stream.decrypt_data(none, out, true));
        QCOMPARE(out.size(), 512);
        QByteArray empty;
        QByteArray untouched("x");
        // Nothing is pending any more, so another final call returns false and leaves the output
        // argument as it was.
        QVERIFY(!stream.decrypt_data(empty, untouched, true));
        QCOMPARE(untouched, QByteArray("x"));
    }

    // A stream cut inside a piece, or with a byte changed, must never pass
    // for plaintext.
    void damagedStreamFails_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated in the last piece") << QStringLiteral("truncate");
        QTest::newRow("the padding changed") << QStringLiteral("flip");
    }

    void damagedStreamFails()
    {
        QFETCH(QString, damage);
        // 1584 bytes are three pieces and a rest of 48, whose padding is a full block of 16 bytes
        // with the value 16. Cutting 5 bytes leaves a last piece that is no multiple of 16.
        // Changing the byte 17 from the end alters the last padding byte from 0x10 to 0x45, which
        // is 69 and above the limit of 16.
        QByteArray cipher = encrypted(randomBytes(528 * 3));
        if (damage == QLatin1String("truncate"))
            cipher.chop(5);
        else // in CBC this flips the padding's last byte: never valid padding then
            cipher[cipher.size() - 17] = char(cipher.at(cipher.size() - 17) ^ 0x55);
        Crypto stream(1);
        QVERIFY(stream.initiate_decrypt(Crypto::defaultPassphrase()));
        QByteArray out;
        // Good pieces before the damage may already be in the output, so a caller has to ask
        // hasFailed() and not judge by the data received.
        stream.decrypt_data(cipher, out, true);
        QVERIFY(stream.hasFailed());
        QVERIFY(out.size() < 528 * 3);

        write(QStringLiteral("damaged"), cipher);
        Crypto whole(1);
        // Decrypting a whole file reports the same damage as -2 in place of a size.
        QCOMPARE(whole.decrypt_file(Crypto::defaultPassphrase().toUtf8().constData(),
                                    QFile::encodeName(dir.filePath(QStringLiteral("damaged"))).constData(),
                                    QFile::encodeName(dir.filePath(QStringLiteral("out"))).constData()),
                 qint64(-2));
    }

    void offsetEncryptsTheRestAndHashesNothing()
    {
        const QByteArray plain = randomBytes(3000);
        const QString in = write(QStringLiteral("offset"), plain);
        const QString out = dir.filePath(QStringLiteral("offset.cse"));
        // The starting text shows that encrypt_file writes the checksum even when it is given an
        // offset.
        QString checksum = QStringLiteral("unset");
        Crypto crypto(0);
        // Skipping 1024 of 3000 bytes leaves 1976: three pieces and a rest of 440, so 3 * 528 +
        // 448 = 2032 bytes are expected.
        QCOMPARE(crypto.encrypt_file("quorvel_files", QFile::encodeName(in).constData(),
                                     QFile::encodeName(out).constData(), 1024, &checksum),
                 Crypto::cipherSize(3000 - 1024));
        QCOMPARE(checksum, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        const QString whole = dir.filePath(QStringLiteral("offset.back"));
        Crypto back(1);
        // The output can be decrypted without the skipped part, since no piece depends on an
        // earlier one.
        back.decrypt_file("quorvel_files", QFile::encodeName(out).constData(), QFile::encodeName(whole).constData());
        QCOMPARE(read(whole), plain.mid(1024));
    }

    // The passphrase is a setting with the shared default; nothing secret
    // reaches the log.
    void passphraseIsASettingAndNeverLogged()
    {
        QCOMPARE(Crypto::passphrase(), QStringLiteral("quorvel_files"));
        QSettings().setValue(QStringLiteral("encryption/passphrase"), QStringLiteral("our own"));
        QCOMPARE(Crypto::passphrase(), QStringLiteral("our own"));
        QSettings().remove(QStringLiteral("encryption/passphrase"));
        QCOMPARE(Crypto::passphrase(), Crypto::defaultPassphrase());

        // The list is static because a message handler is a plain function pointer, and a lambda
        // converts to one only if it captures nothing.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext&, const QString& text) { logged.append(text); });
        // 600 bytes make two pieces, so messages from a full and from a short piece would be
        // caught.
        encrypted(randomBytes(600));
        Crypto stream(1);
        stream.initiate_decrypt(Crypto::defaultPassphrase());
        // The handler is put back before the checks. A failing QVERIFY returns at once and would
        // otherwise leave the capturing handler in place for later tests.
        qInstallMessageHandler(previous);

        QByteArray key, iv;
        deriveIndependently(Crypto::defaultPassphrase().toUtf8(), &key, &iv);
        const QString all = logged.join(QLatin1Char('\n'));
        // Without a single message the checks below would pass while proving nothing.
        QVERIFY(!logged.isEmpty());
        QVERIFY(!all.contains(QStringLiteral("quorvel_files")));
        // Key and IV are searched for as hex in either letter case, and their first byte also as a
        // decimal number followed by "| IV".
        for (const QByteArray& secret : { key, iv }) {
            QVERIFY(!all.contains(QString::fromLatin1(secret.toHex()), Qt::CaseInsensitive));
            QVERIFY(!all.contains(QString::number(quint8(secret.at(0)))
                                  + QStringLiteral("| IV")));
        }
    }
};

// Makes a main() with a QCoreApplication, which needs no display and is enough for QProcess and
// QSettings.
QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
