#ifndef DATABASESALVAGE_H
#define DATABASESALVAGE_H

#include <QString>

// What a fresh database takes over from a damaged one set aside: the
// account rows and the list of sync folders (with their shares, declined
// shares and recorded roots), each table only when SQLite's check finds its
// own pages sound. The snapshot rows never come over: the folders' next run
// is a first sync, which merges both sides and removes nothing. Without
// this the device lost its name and every folder but the default one.
namespace DatabaseSalvage {

// Copies the sound tables of the file at keptPath into the calling
// thread's open database; returns the names of the tables copied.
QStringList carryOver(const QString& keptPath);

} // namespace DatabaseSalvage

#endif // DATABASESALVAGE_H
