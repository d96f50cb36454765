#ifndef AUTOSTART_H
#define AUTOSTART_H

#include <QString>

// The start-at-login entry: a desktop entry "quorvelsync.desktop" in the
// "autostart" folder of the user's configuration location (XDG), as desktop
// sessions read it. The entry starts the program that is running now, by
// its real path, so that switching the option on has an effect wherever the
// program was installed.
class Autostart
{
public:
    static const char* const FileName; // "quorvelsync.desktop"

    // The folder and the entry's path, found through Qt's standard paths
    // (XDG_CONFIG_HOME, else ~/.config).
    static QString folder();
    static QString entryPath();

    // The entry's text for the program at programPath (absolute). A null
    // string when the path cannot be written into an entry (not absolute,
    // or holding a control character).
    static QString entryText(const QString& programPath);
    // One argument of an Exec line: double-quoted, with the characters the
    // desktop-entry rules reserve escaped, and "%" doubled.
    static QString quotedExecArgument(const QString& argument);

    // Whether the entry exists.
    static bool isEnabled();
    // Writes the entry (making the folder when needed) or removes it. An
    // entry of ours that starts another program (an older installation) is
    // written again. Returns false when the disk refused.
    static bool setEnabled(bool enable, const QString& programPath = QString());
    // The real path of the running program.
    static QString runningProgram();
};

#endif // AUTOSTART_H
