#ifndef UNREADABLEPATHS_H
#define UNREADABLEPATHS_H

#include <QSet>
#include <QString>

// The folders and files of one sync folder that the last look could not
// read, by path relative to the folder. The user hears of each once: again
// only after it was read and then could not be read once more, and never of
// what lies inside a folder already named (nothing inside it can be read).
class UnreadablePaths
{
public:
    // Notes the path; whether the user is to be told of it now.
    bool note(const QString& relative);
    // The path was read; whether it had been noted.
    bool forget(const QString& relative);
    bool contains(const QString& relative) const { return m_paths.contains(relative); }
    // Whether the path is a noted one or lies inside one: nothing there can
    // be read, so nothing there is looked at or changed.
    bool covers(const QString& relative) const;
    bool isEmpty() const { return m_paths.isEmpty(); }

private:
    QSet<QString> m_paths;
};

#endif // UNREADABLEPATHS_H
