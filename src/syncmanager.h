#ifndef SYNCMANAGER_H
#define SYNCMANAGER_H

#include <QMainWindow>
#include <QString>

class QTranslator;

// The main window and application controller. It keeps the values that
// start-up hands it; sign-in, syncing and the views hang off it.
class SyncManager : public QMainWindow
{
    Q_OBJECT

public:
    SyncManager(bool showWindow, const QString &apiRoot, QTranslator *translator, QString language,
                QString appFolder, QString autoplay, QString addFolders, QString uploadNow,
                QString sharePaths, QString reserved, QWidget *parent = nullptr);
    ~SyncManager() override;

    QString apiRoot() const { return host; }
    QTranslator *translator() const { return appTranslator; }
    QString language() const { return currentLanguage; }
    QString appFolder() const { return applicationFolder; }
    // Treated after sign-in as the path of one local folder to add.
    QString addFolderList() const { return addFolders; }
    QString uploadNowList() const { return uploadNow; }

private:
    QString host;
    QTranslator *appTranslator = nullptr;
    QString currentLanguage;
    QString applicationFolder;
    QString addFolders;
    QString uploadNow;
};

#endif // SYNCMANAGER_H
