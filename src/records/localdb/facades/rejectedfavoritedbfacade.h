#ifndef REJECTEDFAVORITEDBFACADE_H
#define REJECTEDFAVORITEDBFACADE_H

#include "records/localdb/facades/dbfacade.h"
#include "foundation/utils/utility.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Shares offered to the user and answered in the follow dialog
// (favorite_rejected_table), so that the dialog does not offer them again.
// A record counts for 30 days from the moment it was recorded.
class RejectedFavoriteDBFacade : public DBFacade
{
public:
    RejectedFavoriteDBFacade() = delete;

    static const char* const rejectedFavoriteTable;
    // How long a declined share stays declined.
    static const int keepDays = 30;

    // Records the favourite for the signed-in user now, replacing an earlier
    // record of the same favourite. The favourite's own creation time is not
    // used: the record counts from the moment it was declined.
    static bool insertRejectedFavorite(const Utility::Favorite& favorite);
    // Records the favourite with the given decline time, which is UTC for
    // every record the client makes (the import keeps the legacy file's own
    // times). An invalid time is stored as an empty text.
    static bool insertRejectedFavorite(const Utility::Favorite& favorite, const QDateTime& declined);
    // Deletes the records older than 30 days; true only when one was deleted.
    static bool clearExpiredRejectedFavorites();
    // The records of the last 30 days.
    static QList<Utility::Favorite> getRejectedFavorites();
    // Records every "favorite" element of the legacy declined-invitations
    // file at path. A missing or unreadable file imports nothing and
    // returns true; false only when a record could not be stored.
    static bool importRejectedFavoritesFromXml(const QString& path);
};

#endif // REJECTEDFAVORITEDBFACADE_H
