// Saving this device's document, saving a given document text, deleting the
// document of a former device name, and the device name check.

#include "device/configurationmanager.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomNodeList>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

const QString kPreinstallDocument = QStringLiteral("preinstall_sync.xml");
const QString kXmlContentType = QStringLiteral("application/xml");

// The file name of a device's document: every character unfit for a file
// name becomes "_", control characters (a tab, a line break) included, so
// that the service takes the name.
QString deviceDocumentName(const QString& deviceName)
{
    QString name = Utility::replaceIllegalChars(deviceName);
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".xml");
}

// What a document of this device says, for telling whether it changed:
// the time of each folder's last run is left out. No device reads it, and
// with it every finished run (hundreds a minute under a stream of changes)
// stored the document again.
QString whatItSays(const QString& document)
{
    static const QRegularExpression lastRun(QStringLiteral(" lastSync=\"[^\"]*\""));
    return QString(document).remove(lastRun);
}

} // namespace

QString ConfigurationManager::ownDocumentName() const
{
    return deviceDocumentName(user ? user->deviceName() : QString());
}

QString ConfigurationManager::buildConfigXml()
{
    QMutexLocker lock(&mutex);
    configXml = user->toConfigXml(QCoreApplication::applicationVersion());
    return configXml;
}

QuorvelRequest* ConfigurationManager::sendSave(const QString& fileName, const QString& content)
{
    return apiClient->saveDocument(deviceFolderId(), QString(), fileName, content);
}

// ---------------------------------------------------------------------------
// This device's document

void ConfigurationManager::executeUploadConfigFile()
{
    const QString name = ownDocumentName();
    if (name == QLatin1String(".xml"))
        return;
    buildConfigXml();
    if (saveRequest) {
        emit fileSaveFailure(false, false);
        return;
    }
    if (!storedSays.isEmpty() && whatItSays(configXml) == storedSays) {
        qDebug().noquote() << "uploadConfigFile: " + name + " says nothing new, not stored.";
        return;
    }
    switch (locate()) {
    case Place::Known:
        qDebug().noquote() << "uploadConfigFile: " + name + " is being saved.";
        saveRequest = sendSave(name, configXml);
        savingSays = whatItSays(configXml);
        return;
    case Place::Lookup:
        qDebug().noquote() << "uploadConfigFile: " + deviceFolderName + " fetching.";
        saveRequest = startLookup(QStringLiteral("folderpath/"), Upload, QStringLiteral("1"));
        return;
    case Place::NoDrive:
        qDebug() << "uploadConfigFile: Drive not found";
        emit deviceDriveNotFound(driveSysname);
        emit fileSaveFailure(false, false);
        return;
    }
}

int ConfigurationManager::changeIndexOfAnswer() const
{
    for (int i = 0; i < changeSaves.size(); ++i) {
        if (isAnswerTo(changeSaves.at(i).request))
            return i;
    }
    return -1;
}

void ConfigurationManager::onFileSaveFailed(QString errcode)
{
    if (isAnswerTo(saveRequest)) {
        saveRequest = nullptr;
        qDebug() << "Failed to save the document ";
        const QString name = ownDocumentName();
        if (errcode == QLatin1String("404") && deviceFolder) {
            // Not there yet: this device's first save.
            qDebug() << "Create the document ";
            saveRequest = apiClient->createDocument(name, deviceFolderId(), kXmlContentType, configXml, true);
            return;
        }
        qDebug().noquote() << "onFileSaveFailed: " + name;
        // A save lost for want of a connection, or whose answer was cut (it
        // may not have landed), is the window's to retry.
        emit fileSaveFailure(apiClient->answeringPassingFault(), false);
        return;
    }
    const int index = changeIndexOfAnswer();
    if (index < 0)
        return;
    PendingChange change = changeSaves.takeAt(index);
    // Our own document may be made again; another device's document that
    // has gone stays gone.
    if (errcode == QLatin1String("404") && deviceFolder && change.fileName == ownDocumentName()) {
        change.request = apiClient->createDocument(change.fileName, deviceFolderId(), kXmlContentType,
                                                   change.content, true);
        changeSaves.append(change);
        return;
    }
    qWarning().noquote() << "onFileSaveFailed: " + change.fileName + " (" + errcode + ")";
    emit fileSaveFailure(false, false);
}

void ConfigurationManager::onFileCreated()
{
    if (isAnswerTo(saveRequest)) {
        saveRequest = nullptr;
        storedSays = savingSays;
        emit fileSaveSuccess();
        return;
    }
    const int index = changeIndexOfAnswer();
    if (index < 0)
        return;
    changeSaves.removeAt(index);
    emit fileSaveSuccess();
}

void ConfigurationManager::onFileCreateFailure(bool internetConnectionLost, bool writeLocked)
{
    if (isAnswerTo(saveRequest)) {
        saveRequest = nullptr;
        qDebug().noquote() << "onFileCreateFailure: " + ownDocumentName();
        emit fileSaveFailure(internetConnectionLost, writeLocked);
        return;
    }
    const int index = changeIndexOfAnswer();
    if (index < 0)
        return;
    qWarning().noquote() << "onFileCreateFailure: " + changeSaves.takeAt(index).fileName;
    emit fileSaveFailure(false, false);
}

// ---------------------------------------------------------------------------
// A given document text (the removal check's rewrites)

void ConfigurationManager::executeChangeDeviceConfigFile(QString fileName, QString content)
{
    startChange(fileName, content);
}

QuorvelRequest* ConfigurationManager::startChange(QString fileName, QString content)
{
    const bool given = !fileName.isEmpty();
    if (!given)
        fileName = ownDocumentName();
    if (fileName == QLatin1String(".xml"))
        return nullptr;
    if (fileName == ownDocumentName())
        storedSays.clear();
    // Another device's text never becomes ours: configXml stays this
    // device's document, which a later first save may have to create.
    const QString text = given && !content.isEmpty() ? content : buildConfigXml();
    switch (locate()) {
    case Place::Known: {
        qDebug().noquote() << "uploadConfigFile: " + fileName + " is being saved.";
        QuorvelRequest* request = sendSave(fileName, text);
        changeSaves.append(PendingChange{ request, fileName, text });
        return request;
    }
    case Place::Lookup:
        qDebug().noquote() << "uploadConfigFile: " + deviceFolderName + " fetching.";
        changesAwaitingFolder.append(PendingChange{ nullptr, fileName, text });
        if (!changeLookupRequest)
            changeLookupRequest = startLookup(QStringLiteral("folderpath/"), Upload, QStringLiteral("change"));
        return nullptr;
    case Place::NoDrive:
        qDebug() << "uploadConfigFile: Drive not found";
        emit fileSaveFailure(false, false);
        return nullptr;
    }
    return nullptr;
}

void ConfigurationManager::sendPendingChanges()
{
    const QList<PendingChange> waiting = changesAwaitingFolder;
    changesAwaitingFolder.clear();
    for (PendingChange change : waiting) {
        qDebug().noquote() << "uploadConfigFile: " + change.fileName + " is being saved.";
        change.request = sendSave(change.fileName, change.content);
        changeSaves.append(change);
    }
}

// ---------------------------------------------------------------------------
// The document of a former device name

void ConfigurationManager::executeRemoveOldConfigFile(QString name)
{
    // Saved under the cleaned name, so removed under it.
    const QString fileName = deviceDocumentName(name);
    if (fileName == kPreinstallDocument) {
        qWarning() << "removeOldConfigFile: the preinstall document is not a device's document";
        return;
    }
    switch (locate()) {
    case Place::Known:
        qDebug().noquote() << "removeOldConfigFile: " + fileName + " is being removed.";
        apiClient->deleteDocument(deviceFolderId(), fileName, QString());
        return;
    case Place::Lookup:
        if (removeRequest) {
            qDebug() << "removeOldConfigFile: a removal is already waiting for the folder";
            return;
        }
        qDebug().noquote() << "removeOldConfigFile: " + deviceFolderName + " fetching.";
        removeRequest = startLookup(QStringLiteral("folderpath/"), RemoveOld, name);
        return;
    case Place::NoDrive:
        qDebug() << "removeOldConfigFile: Drive not found";
        emit deviceDriveNotFound(driveSysname);
        return;
    }
}

// ---------------------------------------------------------------------------
// The device name check

void ConfigurationManager::checkDeviceName(QString deviceName)
{
    // The name the device's document would be saved under: two names that
    // clean to the same file name are one name.
    checkedDeviceFile = deviceDocumentName(deviceName);
    if (nameCheckRequest) {
        remoteCheckRunning = false;
        return;
    }
    switch (locate()) {
    case Place::Known:
        qDebug().noquote() << "checkDeviceName: " + deviceFolderName + " folder found.";
        nameCheckRequest = apiClient->queryFolderByTitle(deviceFolderId(), checkedDeviceFile, 0, 1000,
                                                         QStringLiteral("checkDeviceName"));
        return;
    case Place::Lookup:
        qDebug().noquote() << "checkDeviceName: " + deviceFolderName + " fetching.";
        nameCheckRequest = startLookup(QStringLiteral("folders/"), CheckName, QStringLiteral("0"));
        return;
    case Place::NoDrive:
        qDebug() << "checkDeviceName: Drive not found";
        emit deviceDriveNotFound(driveSysname);
        remoteCheckRunning = false;
        return;
    }
}

void ConfigurationManager::onDeviceListToCheck(QDomElement element)
{
    if (!isAnswerTo(nameCheckRequest))
        return;
    QString link;
    bool taken = false;
    const QDomNodeList entries = element.elementsByTagName(QStringLiteral("atom:entry"));
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement entry = entries.at(i).toElement();
        for (QDomNode child = entry.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != QLatin1String("atom:title")
                || child.toElement().text() != checkedDeviceFile)
                continue;
            qDebug() << "it exists";
            link.clear();
            for (QDomNode l = entry.firstChild(); !l.isNull(); l = l.nextSibling()) {
                if (l.nodeName() == QLatin1String("atom:link")) {
                    link = l.toElement().attribute(QStringLiteral("href"));
                    break;
                }
            }
            taken = true;
        }
    }
    checkedDeviceFile.clear();
    nameCheckRequest = nullptr;
    if (taken) {
        qDebug() << "it exists, we need another devicename";
        apiClient->checkDeviceTaken(link);
        return;
    }
    if (!entries.isEmpty())
        qDebug() << "it doesn't exist, create it";
    emit deviceNameOk(QString());
}

void ConfigurationManager::onCheckDeviceNameFailed()
{
    if (!isAnswerTo(nameCheckRequest))
        return;
    nameCheckRequest = nullptr;
    emit checkDeviceNameFailed();
}
