// Where shares and followed shares become sync folders: the folder-path
// check for a followed share, the entry points to sharing a local folder or
// file, and the messages handed over by another start of the program.
#include "syncmanager.h"

#include "sync/controllers/synccontroller.h"
#include "sync/foldermodel/folderpathrule.h"
#include "sync/objects/syncfolder.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool SyncManager::validateSyncFolderPath(const QString& localPath)
{
    // The one folder-path rule of the views: paths compared by components,
    // and a listed folder the user agreed to replace removed only once the
    // whole list has passed.
    return FolderPathRule::check(
        localPath, FolderPathRule::lastName(localPath), true, user.folders(),
        [](const QString& title, const QString& text, bool okCancel) {
            return Utility::showMessageBox(title, text, QString(), okCancel);
        },
        [this](SyncFolder* folder) {
            if (controller)
                controller->RemoveFolder(folder);
        });
}

void SyncManager::onShareFolder(QString path)
{
    // The sharing dialog is not part of this build yet: the request is only
    // logged, so that the entry points are in place for it.
    qWarning().noquote() << "SyncManager::onShareFolder: no sharing dialog for \"" + path + "\"";
}

void SyncManager::onShareFile(QString path)
{
    onShareFolder(path);
}

void SyncManager::onTrayShareFolder()
{
    QFileDialog chooser(this, QString(), QDir::homePath());
    chooser.setFileMode(QFileDialog::Directory);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = chooser.selectedFiles();
    const QString path = chosen.isEmpty() ? QString() : chosen.first();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    onShareFolder(path);
}

void SyncManager::on_btnShareFolder_clicked()
{
    onTrayShareFolder();
}

void SyncManager::handleAppMessage(QString message)
{
    qWarning().noquote() << "SyncManager::handleAppMessage:\n\"" + message + "\"";
    const bool sharePaths = !message.contains(QStringLiteral("addfolder"))
                            && message.contains(QStringLiteral("SharePaths"));
    if (message.contains(QStringLiteral("addfolder"))) {
        QString path = message.section(QStringLiteral("::"), 2, 2);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QFileInfo info(path);
        if (info.isFile())
            info = QFileInfo(info.absolutePath());
        const QString folder = info.absoluteFilePath();
        if (info.isDir() && !folder.contains(QStringLiteral(":/Windows")))
            emit msgAddFolder(folder);
    } else if (sharePaths) {
        QString path = message.section(QStringLiteral("::"), 2, 2);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(path);
        if (info.isFile())
            onShareFile(path);
        else if (info.isDir())
            onShareFolder(path);
    }
    if (!sharePaths && message.contains(QStringLiteral("focusWindow"))) {
        if (isVisible() && !isMinimized())
            QApplication::alert(this, 2000);
        else
            onTrayShow();
    }
}
