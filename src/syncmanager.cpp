#include "syncmanager.h"

#include "utils/constants.h"
#include "utils/utility.h"

#include <QDebug>

SyncManager::SyncManager(bool showWindow, const QString &apiRoot, QTranslator *translator,
                         QString language, QString appFolder, QString autoplay, QString addFolders,
                         QString uploadNow, QString sharePaths, QString reserved, QWidget *parent)
    : QMainWindow(parent),
      host(apiRoot),
      appTranslator(translator),
      currentLanguage(language),
      applicationFolder(appFolder),
      addFolders(addFolders),
      uploadNow(uploadNow)
{
    // Accepted for the command line's sake; they change nothing here.
    Q_UNUSED(showWindow)
    Q_UNUSED(autoplay)
    Q_UNUSED(sharePaths)
    Q_UNUSED(reserved)

    Utility::appFolderPath = QV_INSTALL_FOLDER;
    setWindowTitle(QStringLiteral("Quorvel Sync"));
    qDebug() << "SyncManager: main window built for" << host;
    // Until sign-in exists there is nothing to do in the tray alone.
    show();
}

SyncManager::~SyncManager() = default;
