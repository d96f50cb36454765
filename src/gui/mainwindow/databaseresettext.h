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
        QString passedOver;      // a marked folder at the usual place, left alone; "" when none
        bool deviceNamed = true; // false: the computer is asked for its name again
    };

    static QString title();
    static QString text(const Facts& facts);
    static QString informativeText(const Facts& facts);
};

#endif // DATABASERESETTEXT_H
