#ifndef PRIVATEFILES_H
#define PRIVATEFILES_H

#include <QString>

// The program's own folders and files are its user's alone: the data folder
// (database, logs, session locks, encrypted copies) and the settings folder
// hold the names of every synced file, the account and its settings. Folders
// get 0700 and files 0600. The user's synced files are never changed here.
namespace PrivateFiles {

// The data folder (~/.local/share/<organisation>/<application>) and the
// folder of the settings file (~/.config/<organisation>).
QString dataFolder();
QString settingsFolder();

// Makes the folder (with any missing parents) and gives it 0700; false when
// it could not be made.
bool makeFolder(const QString& path);

// Gives an existing file 0600; a symbolic link and a missing file are left
// alone.
void makeFile(const QString& path);

// Creates the file empty with 0600 when it does not exist (an existing one
// only gets 0600), so that what is written into it later is never readable
// by others, not even for a moment.
bool createFile(const QString& path);

// The folder and every folder below it 0700, every file 0600; symbolic
// links are not followed, and a folder holding a folder-id marker (a sync
// folder the user placed there) is left as it is with all it holds.
void makeTree(const QString& folder);

// At start: the data and settings folders made private, and whatever an
// older run left in them.
void secureAtStart();

} // namespace PrivateFiles

#endif // PRIVATEFILES_H
