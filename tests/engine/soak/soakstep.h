#ifndef SOAKSTEP_H
#define SOAKSTEP_H

// One step of a soak: a change of one side, a fault armed in the emulator,
// a restart of the client, or the end of a round (sync until quiet and
// check). A seed's run is a list of these; the list alone replays the run.

#include <QByteArray>
#include <QString>
#include <QVector>

struct SoakStep
{
    enum Kind { Write, Remove, Move, MakeFolder, Fault, Restart, EndRound };

    Kind kind = EndRound;
    bool cloud = false;   // the side changed (Write, Remove, Move, MakeFolder)
    QString path;         // relative to the folder's root; the fault's name for Fault
    QString target;       // Move: the new relative path
    int size = 0;         // Write: the number of bytes
    quint32 tag = 0;      // Write: makes the content unique

    // The bytes of a write: a header naming the tag, then a pattern.
    QByteArray content() const;
    QString describe() const;
};

using SoakScript = QVector<SoakStep>;

#endif // SOAKSTEP_H
