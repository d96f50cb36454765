#ifndef DATABASERESETTEXT_H
#define DATABASERESETTEXT_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The words of the box after a damaged or lost database was set aside and
// a new one started: only what did happen. What the old file still held
// soundly was taken over; what it did not is named, with what the user can
// do about it.
class DatabaseResetText
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseResetText)

public:
    struct Facts {
        QString keptAs;          // where the old file is kept
        QStringList carried;     // the tables taken over from it
        QString defaultFolder;   // this account's default folder now
        // Marked folders at the default folder's places that belong to
        // another, left alone; and whether the default folder is the
        // account's own marked folder, found again.
        QStringList passedOver;
        bool foundByMarker = false;
        bool deviceNamed = true; // false: the computer is asked for its name again
    };

    static QString title();
    static QString text(const Facts& facts);
    static QString informativeText(const Facts& facts);
    // What was found at the default folder's places and where the default
    // folder is: part of the box above, and a box of its own when the
    // database was not set aside (it was gone) but folders were found.
    static QStringList folderFacts(const Facts& facts);
    static QString placedTitle();
    static QString placedText();
};

#endif // DATABASERESETTEXT_H
