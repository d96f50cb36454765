#ifndef SYSTEMTRAYICON_H
#define SYSTEMTRAYICON_H

#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The client's icon in the desktop's tray with its menu. Each entry that
// concerns the rest of the program only emits a signal; the window and the
// home tab connect them. setState fits the menu to the run state (0 signed
// out, 1 syncing, 2 paused, 3 connection down, 4 signed in and idle).
class SystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    void retranslateMenu(int state, const QString& language);
    void setState(int state);
    void setExitEnabled(bool enabled);
    // The picture of a run state (same numbers as setState), from the blue
    // or the black-and-white set.
    void showRunState(int state);
    void setMonochrome(bool on);
    bool isMonochrome() const { return monochrome; }
    int shownRunState() const { return shownState; }

    QMenu* menu() const { return trayMenu; }
    QString language() const { return currentLanguage; }
    // The help page for the language last given to retranslateMenu.
    QString helpPageUrl() const;

signals:
    void trayShow();
    void trayAddFolder();
    void trayOptions();
    void trayExit();
    void trayOpenWebsite();
    void trayViewSync();
    void trayShareFolder();
    void trayFollowWebshare();
    void trayBuyStorage();
    void trayOpenQuorvelFolder();
    void traySyncNow();
    void trayPause();
    void trayResume();

public slots:
    void onTrayHelp();
    void onTraySupportForum();
    void onTrayViewLogs();
    void onTrayAbout();

private:
    QAction* entry(QMenu* parent, void (SystemTrayIcon::*signal)());
    void showEntry(QAction* action, const QList<QAction*>& before);
    void hideEntry(QAction* action, const QList<QAction*>& before);

    QMenu* trayMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* showAction = nullptr;
    QAction* openFolderAction = nullptr;
    QAction* openWebAction = nullptr;
    QAction* syncNowAction = nullptr;
    QAction* pauseAction = nullptr;
    QAction* resumeAction = nullptr;
    QAction* addFolderAction = nullptr;
    QAction* viewSyncAction = nullptr;
    QAction* shareFolderAction = nullptr;
    QAction* followAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* buyStorageAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* forumAction = nullptr;
    QAction* logsAction = nullptr;
    QAction* aboutAction = nullptr;
    QString currentLanguage;
    bool monochrome = false;
    int shownState = 0;
};

#endif // SYSTEMTRAYICON_H
