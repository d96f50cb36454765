/*
 * Derives a step's file bytes and its line in the failure report from the step's fields alone, so
 * a replayed step writes the same content.
 */
#include "soakstep.h"

QByteArray SoakStep::content() const
{
    QByteArray bytes = QByteArray("soak ") + QByteArray::number(tag) + '\n';
    bytes.reserve(size);
    // Fills on from the header: with tag 12 and size 10, "soak 12" and its newline take 8 bytes,
    // then 'q' and 'x' follow.
    for (int i = bytes.size(); i < size; ++i)
        bytes.append(char('a' + (i * 7 + int(tag)) % 26));
    // Cuts a header longer than size: 3 leaves "soa", 0 leaves nothing.
    bytes.truncate(size);
    return bytes;
}

QString SoakStep::describe() const
{
    const QString side = cloud ? QStringLiteral("cloud") : QStringLiteral("disk");
    switch (kind) {
    case Write:
        return QStringLiteral("%1: write \"%2\" (%3 bytes, tag %4)").arg(side, path).arg(size).arg(tag);
    case Remove:
        return QStringLiteral("%1: remove \"%2\"").arg(side, path);
    case Move:
        return QStringLiteral("%1: move \"%2\" to \"%3\"").arg(side, path, target);
    case MakeFolder:
        return QStringLiteral("%1: make folder \"%2\"").arg(side, path);
    case Fault:
        return QStringLiteral("fault: %1").arg(path);
    case Restart:
        return QStringLiteral("restart the client");
    case EndRound:
        return QStringLiteral("sync until quiet, check");
    }
    // Reached only by a kind outside the enum.
    return QString();
}
