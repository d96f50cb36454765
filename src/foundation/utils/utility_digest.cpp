/*
 * Three independent helpers: a password digest, a debug report of size ratio and speed, and a
 * random integer.
 */
#include "foundation/utils/utility.h"
#include "foundation/utils/constants.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>

QString Utility::digestHa1(const QString &user, const QString &password)
{
    // The order, the colons and the UTF-8 encoding all shape the digest, so changing one gives a
    // different value for the same password.
    const QString joined = user + QLatin1Char(':') + QV_DIGEST_REALM + QLatin1Char(':') + password;
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Md5).toHex());
}

void Utility::printBytesDifferentials(const QString &label, clock_t start, clock_t end,
                                      qint64 inBytes, qint64 outBytes)
{
    if (outBytes <= 0 || inBytes <= 0)
        return;
    const double ratio = double(outBytes) * 100.0 / double(inBytes);
    qDebug("%s %llu bytes into %llu bytes ==> %.2f%%\n", label.toUtf8().constData(),
           static_cast<unsigned long long>(inBytes), static_cast<unsigned long long>(outBytes), ratio);
    // Clock ticks are taken as microseconds, which is what POSIX sets for clock_t.
    const double seconds = double(end - start) / 1000000.0;
    qDebug("Done in %.2f s ==> %.2f MB/s\n", seconds, double(inBytes) / seconds / 1024 / 1024);
}

int Utility::randomInt(int low, int high)
{
    if (high <= low)
        return low;
    // Computed in 64 bits because the full int range has 2^32 values. Both ends can occur: for 1
    // to 6 the span is 6, the remainder 0 to 5, the result 1 to 6.
    const quint64 span = quint64(qint64(high) - qint64(low) + 1);
    return int(qint64(low) + qint64(QRandomGenerator::global()->generate64() % span));
}
