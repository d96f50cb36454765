#include "records/localdb/facades/rejectedfavoritedbfacade.h"

#include "records/localdb/databaseutility.h"
#include "records/user/legacyuserfiles.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QSqlRecord>
#include <QStringList>

const char* const RejectedFavoriteDBFacade::rejectedFavoriteTable = "favorite_rejected_table";

namespace {

const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

// Decline times of the records the client makes are UTC, and the limit is
// taken in UTC by the database too, so the two compare in one time zone.
// The whole time counts, not just the day: a share declined at noon is
// offered again at noon 30 days later.
QString expiryLimit()
{
    return "datetime('now', '-" + QString::number(RejectedFavoriteDBFacade::keepDays) + " days')";
}

} // namespace

bool RejectedFavoriteDBFacade::insertRejectedFavorite(const Utility::Favorite& favorite)
{
    return insertRejectedFavorite(favorite, QDateTime::currentDateTimeUtc());
}

bool RejectedFavoriteDBFacade::insertRejectedFavorite(const Utility::Favorite& favorite,
                                                      const QDateTime& declined)
{
    const QStringList values = {
        sqlText(DatabaseUtility::userId()),
        sqlText(favorite.id),
        sqlText(favorite.name),
        sqlText(favorite.folderId),
        sqlText(declined.isValid() ? declined.toString(timeFormat) : QString()),
    };
    return insertOrReplaceIntoTable(rejectedFavoriteTable, values.join(", "));
}

bool RejectedFavoriteDBFacade::clearExpiredRejectedFavorites()
{
    return deleteFromTable(rejectedFavoriteTable, "created < " + expiryLimit());
}

QList<Utility::Favorite> RejectedFavoriteDBFacade::getRejectedFavorites()
{
    QList<Utility::Favorite> favorites;
    QSqlQuery query = selectFromTable(rejectedFavoriteTable, "owner, favorite_id, name, folderId, created",
                                      "created > " + expiryLimit());
    while (query.next()) {
        const QSqlRecord row = query.record();
        Utility::Favorite favorite;
        for (int i = 0; i < row.count(); ++i) {
            const QString column = row.fieldName(i);
            const QString value = row.value(i).toString();
            if (column == "favorite_id")
                favorite.id = value;
            else if (column == "name")
                favorite.name = value;
            else if (column == "folderId")
                favorite.folderId = value;
            else if (column == "created")
                favorite.created = QDateTime::fromString(value, timeFormat);
        }
        favorites << favorite;
    }
    return favorites;
}

bool RejectedFavoriteDBFacade::importRejectedFavoritesFromXml(const QString& path)
{
    QString text;
    if (!LegacyUserFiles::readText(path, &text))
        return true;
    const QDomNodeList elements =
        LegacyUserFiles::parse(text).documentElement().elementsByTagName("favorite");
    bool allStored = true;
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        Utility::Favorite favorite;
        favorite.id = element.attribute("id");
        favorite.folderId = element.attribute("folderId");
        favorite.name = element.attribute("name");
        favorite.created = QDateTime::fromString(element.attribute("created"), timeFormat);
        // The file's own times are kept; they are older than the decline,
        // so such records simply expire sooner.
        if (!insertRejectedFavorite(favorite, favorite.created))
            allStored = false;
    }
    return allStored;
}
