#ifndef DEVICEWORLD_H
#define DEVICEWORLD_H

// One signed-in device against the emulator: its user record, folder model,
// sync controller and configuration manager, with questions to the user
// answered by a script and recorded.

#include "../../api/apioperations/emulatorsession.h"

#include "records/localdb/sqmanager.h"
#include "device/configurationmanager.h"
#include "device/configurationprompts.h"
#include "cloud/cloudfolder.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// What the manager asked the user, and the answers it gets.
struct PromptScript
{
    QStringList asked;          // "remote: <heading> | <message>" or "box: <title> | <text>"
    QList<bool> answers;        // taken in order; true when none is left
    bool tickCheckBox = false;

    bool next() { return answers.isEmpty() ? true : answers.takeFirst(); }
};

class ScriptedPrompts : public ConfigurationPrompts
{
public:
    explicit ScriptedPrompts(PromptScript* script) : script(script) {}

    bool remoteDialog(const Remote& question, bool* syncChecked) override
    {
        script->asked << QStringLiteral("remote: ") + question.heading + QStringLiteral(" | ") + question.message;
        if (syncChecked)
            *syncChecked = question.showCheckBox && script->tickCheckBox;
        return script->next();
    }
    bool messageBox(const QString& title, const QString& text, const QString&, bool okCancel) override
    {
        script->asked << QStringLiteral("box: ") + title + QStringLiteral(" | ") + text;
        const bool answer = script->next();
        return okCancel && answer;
    }

private:
    PromptScript* script;
};

struct DeviceWorld
{
    EmulatorSession& session;
    QString account;
    std::unique_ptr<QuorvelUnthreaded> client;
    User user;
    std::unique_ptr<FolderModelSync> model;
    std::unique_ptr<SyncController> controller;
    std::unique_ptr<ConfigurationManager> manager;
    PromptScript prompts;

    // A new account (so every test starts with an empty library drive),
    // signed in, with the device named.
    DeviceWorld(EmulatorSession& session, const QString& account, const QString& deviceName)
        : session(session), account(account)
    {
        EmulatorSession::forgetEverything();
        session.emu.addAccount(account, QStringLiteral("pw"));
        client = session.newClient();
        QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
        client->login(account, Utility::digestHa1(account, QStringLiteral("pw")), QString());
        signedIn = QTest::qWaitFor([&status]() {
            return !status.isEmpty() && status.last().at(0).toInt() == 2;
        }, 10000);
        user.setDeviceName(deviceName);
        model.reset(new FolderModelSync(&user));
        controller.reset(new SyncController(&user, model.get()));
        manager.reset(new ConfigurationManager(client.get(), &user, model.get(), controller.get(),
                                               QStringLiteral("English")));
        manager->setPrompts(new ScriptedPrompts(&prompts));
        session.emu.clearRequests();
    }

    ~DeviceWorld()
    {
        manager.reset();
        controller.reset();
        const QList<SyncFolder*> folders = user.folders();
        while (user.folderCount() > 0)
            user.removeFolderAt(0);
        qDeleteAll(folders);
        model.reset();
        client.reset();
        QTest::qWait(20);
    }

    bool signedIn = false;

    QString devicesPath(const QString& name) const { return QStringLiteral("lib://Devices/") + name; }

    QString putDocument(const QString& name, const QByteArray& text)
    {
        return session.emu.putFile(account, devicesPath(name), text);
    }
    QByteArray document(const QString& name) const
    {
        return session.emu.fileContent(account, devicesPath(name));
    }

    // A folder of this device, stored, with its cloud id.
    SyncFolder* addFolder(const QString& localPath, const QString& cloudPath, const QString& cloudId)
    {
        auto* folder = new SyncFolder(localPath, cloudPath);
        folder->snapshot()->setFolderId(cloudId);
        folder->setInactivated(false);
        folder->setConfirmed(true);
        if (user.addFolder(folder) < 0) {
            delete folder;
            return nullptr;
        }
        folder->insertIntoDB();
        return folder;
    }

    SyncFolder* folderByCloudPath(const QString& cloudPath) const
    {
        for (SyncFolder* folder : user.folders()) {
            if (folder->cloudPath() == cloudPath)
                return folder;
        }
        return nullptr;
    }

    // Lists the Devices folder and waits until every document it fetched
    // was read (the fetches go out before the listing's signal returns).
    bool listAndRead()
    {
        QSignalSpy listed(manager.get(), &ConfigurationManager::updateDevice);
        manager->executeUpdateDeviceList(false, QString(), QString());
        return listed.wait(10000) && settle();
    }

    // Waits until the client has nothing outstanding.
    bool settle()
    {
        return QTest::qWaitFor([&]() { return client->getRequests().isEmpty(); }, 10000);
    }
};

// A configuration document as another device writes it.
inline QByteArray deviceDocument(const QString& deviceName, const QStringList& elements)
{
    return ("<sync version=\"1.9.2\" dName=\"" + deviceName + "\" clientId=\"{other}\">" + elements.join(QString())
            + "</sync>").toUtf8();
}

inline QString folderElement(const QString& name, const QString& path, const QString& cloudPath,
                             const QString& folderId, const QString& extra = QString())
{
    return QStringLiteral("<syncfolder name=\"%1\" path=\"%2\" cloudPath=\"%3\" folderId=\"%4\" %5/>")
        .arg(name, path, cloudPath, folderId, extra);
}

#endif // DEVICEWORLD_H
