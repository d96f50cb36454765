/*
 * Starts an emulated service with one known account and hands out API clients configured for its
 * addresses. A test calls start() once, then takes clients from newClient() and signs them in. The
 * emulator belongs to the struct and keeps its data between clients, while the folder caches and
 * the profile are process-wide, so forgetEverything() clears them without touching the emulator.
 */
#ifndef EMULATORSESSION_H
#define EMULATORSESSION_H

// A running emulator with one account, and API clients pointed at it.

#include "api/quorvelunthreaded.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"
#include "quorvelemulator.h"
#include "foundation/utils/utility.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

struct EmulatorSession
{
    QuorvelEmulator emu;
    const QString user = QStringLiteral("anna");
    const QString password = QStringLiteral("pw of anna");

    bool start()
    {
        if (!emu.start())
            return false;
        emu.trustCaInThisProcess();
        // An empty id from addAccount() counts as a failed start.
        return !emu.addAccount(user, password, QStringLiteral("Anna"), QStringLiteral("Berg")).isEmpty();
    }

    QString digest() const { return Utility::digestHa1(user, password); }

    std::unique_ptr<QuorvelUnthreaded> newClient() const
    {
        std::unique_ptr<QuorvelUnthreaded> client(new QuorvelUnthreaded);
        client->setHost(emu.baseUrl().toString());
        client->setWebSiteHost(emu.secureWebSiteUrl().authority());
        return client;
    }

    // The last request the emulator logged for the operation; empty when none.
    QuorvelEmulator::Request lastRequest(const QString& operation) const
    {
        const QList<QuorvelEmulator::Request> all = emu.requests();
        for (int i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).operation == operation)
                return all.at(i);
        }
        return QuorvelEmulator::Request{};
    }

    static void forgetEverything()
    {
        CloudFolderCache::clear();
        CloudSelectFolderCache::clear();
        CloudProfile::instance()->clear();
    }

    // Signs the client in; the profile then holds the account's drives.
    bool signIn(QuorvelUnthreaded& client) const
    {
        // The spy must exist before login(), which reports status 1 at once. Only a latest status
        // of 2 ends the wait early; a refused sign-in therefore uses up the full 10 seconds before
        // false comes back.
        QSignalSpy status(&client, &QuorvelUnthreaded::connectStatus);
        client.login(user, digest(), QString());
        return QTest::qWaitFor([&status]() {
            return !status.isEmpty() && status.last().at(0).toInt() == 2;
        }, 10000);
    }
};

#endif // EMULATORSESSION_H
