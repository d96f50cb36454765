/*
 * Polls for a text file and turns its lines into calls on the emulator: a timer slot reads and
 * removes the file, splits each line into words, lets arm() judge and apply them, and echoes the
 * outcome on the standard error.
 */
#include "faultfile.h"

#include "quorvelemulator.h"

#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {

bool arm(QuorvelEmulator* emulator, const QStringList& words)
{
    if (words == QStringList{QStringLiteral("clear")}) {
        emulator->clearFaults();
        return true;
    }
    // The size is tested first, so at(4) stays within the list. "fail upload 2 503" has four words
    // and becomes failNext("upload", 2, 503).
    const bool sparing = words.size() == 6 && words.at(4) == QLatin1String("sparing");
    if ((words.size() != 4 && !sparing) || words.at(0) != QLatin1String("fail"))
        return false;
    bool countRead = false;
    bool statusRead = false;
    const int count = words.at(2).toInt(&countRead);
    const int status = words.at(3).toInt(&statusRead);
    if (!countRead || !statusRead || count < 1 || status < 100 || status > 599)
        return false;
    if (sparing)
        emulator->failNextSparing(words.at(5), words.at(1), count, status);
    else
        emulator->failNext(words.at(1), count, status);
    return true;
}

} // namespace

void watchFaultFile(QuorvelEmulator* emulator, const QString& path, QObject* parent)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, parent, [emulator, path]() {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        // Removed in the same tick that read it, so that the next tick does not arm the same lines
        // again.
        QFile::remove(path);
        QTextStream err(stderr);
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // simplified() also strips a trailing carriage return. A line of blanks leaves an
            // empty list, which arm() refuses.
            const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            err << "quorvel-emulator: fault " << (arm(emulator, words) ? QString() : QStringLiteral("refused "))
                << words.join(QLatin1Char(' ')) << '\n';
        }
        err.flush();
    });
    timer->start(100);
}
