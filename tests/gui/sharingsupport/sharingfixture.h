#ifndef SHARINGFIXTURE_H
#define SHARINGFIXTURE_H

// A signed-in account on the emulator with the local database open, the
// user's record, and prompts that answer for the user, for the tests of
// the share and follow dialogs.

#include "../../api/apioperations/emulatorsession.h"

#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "records/localdb/sqmanager.h"
#include "api/quorvelrequest.h"
#include "gui/dialogs/sharingprompts.h"
#include "records/user/user.h"

#include <QDomElement>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

Q_DECLARE_METATYPE(QDomElement)

class ScriptedPrompts : public SharingPrompts
{
public:
    bool message(const QString& title, const QString& text, bool okCancel) override
    {
        messages << title + QStringLiteral(" / ") + text;
        return okCancel && okAnswer;
    }
    void information(QWidget*, const QString& title, const QString& text) override
    {
        informations << title + QStringLiteral(" / ") + text;
    }
    bool question(const QString& title, const QString& text) override
    {
        questions << title + QStringLiteral(" / ") + text;
        return questionAnswer;
    }
    void warning(const QString& title, const QString& text) override
    {
        warnings << title + QStringLiteral(" / ") + text;
    }
    QString chooseDirectory(QWidget*, const QString&, const QString&) override
    {
        ++chooserCalls;
        return chosenFolder;
    }
    void openUrl(const QUrl& url) override { opened << url; }

    QStringList messages;
    QStringList informations;
    QStringList questions;
    QStringList warnings;
    QList<QUrl> opened;
    bool okAnswer = false;
    bool questionAnswer = true;
    QString chosenFolder;
    int chooserCalls = 0;
};

struct SharingFixture
{
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir data;
    const QString owner = QStringLiteral("olga");

    bool start()
    {
        if (!data.isValid() || !session.start())
            return false;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        return !session.emu.addAccount(owner, QStringLiteral("olga's pw"), QStringLiteral("Olga"),
                                       QStringLiteral("Lund")).isEmpty();
    }

    // A fresh client signed in, the user's record filled and an empty
    // database for the account.
    bool signIn(User& user)
    {
        EmulatorSession::forgetEverything();
        session.emu.clearFaults();
        client = session.newClient();
        if (!session.signIn(*client))
            return false;
        const QString userId = session.emu.userId(session.user);
        client->setUserId(userId);
        user.setUserName(session.user);
        user.setOwnerId(userId);
        // Opened once first: the manager knows the file only then, so a
        // database left by an earlier run is removed too.
        sqManager::instance()->openDB();
        sqManager::instance()->deleteDB();
        if (!sqManager::instance()->openDB())
            return false;
        QSqlQuery query(sqManager::database());
        return query.exec(QStringLiteral("INSERT OR REPLACE INTO user_table (user_id, username, use_scheduler, created, "
                                         "speed_limit_type) VALUES('%1', '%2', 'false', '2024-01-01 00:00:00', "
                                         "'DEFAULT')").arg(CloudProfile::instance()->value(QStringLiteral("userid")),
                                                           session.user));
    }

    // Records every share the account follows as declined, so that only
    // the shares a test follows itself are offered as new.
    bool declineAllFollowed()
    {
        QSignalSpy loaded(client.get(), static_cast<void (QuorvelUnthreaded::*)(QDomElement, QuorvelRequest*)>(
                                             &QuorvelUnthreaded::loadedFavorites));
        QuorvelRequest* request = client->getFavorites(QString());
        if (!loaded.wait(10000))
            return false;
        const QDomNodeList favourites =
            loaded.first().at(0).value<QDomElement>().elementsByTagName(QStringLiteral("favorite"));
        for (int i = 0; i < favourites.size(); ++i) {
            if (!RejectedFavoriteDBFacade::insertRejectedFavorite(Utility::favoriteFromXml(favourites.at(i).toElement())))
                return false;
        }
        request->deleteLater();
        return true;
    }

    int count(const QString& operation) const { return session.emu.requestCount(operation); }
    QByteArray lastBody(const QString& operation) const { return session.lastRequest(operation).body; }
};

#endif // SHARINGFIXTURE_H
