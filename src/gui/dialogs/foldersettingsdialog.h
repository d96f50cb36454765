#ifndef FOLDERSETTINGSDIALOG_H
#define FOLDERSETTINGSDIALOG_H

#include <QDialog>
#include <QString>

class QuorvelUnthreaded;
class SyncFolder;
class User;
namespace Ui { class FolderSettingsDialog; }

// The settings of one sync folder, or the confirmation of a folder just
// added. It edits a private copy of the folder, which its tile paints; the
// opener reads the results after Accepted and applies them to the folder.
class FolderSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    FolderSettingsDialog(SyncFolder* folder, QuorvelUnthreaded* client, User* user,
                         bool folderJustAdded, QWidget* parent = nullptr);
    ~FolderSettingsDialog() override;

    QString localPath() const;
    // In the "vmos://" form.
    QString cloudPath() const { return m_cloudPath; }
    // SyncFolder::FolderMode of the copy: 0 upload, 1 download, 2 both ways.
    int folderSyncType() const;
    // 1 automatic (live sync), 0 scheduled.
    int folderSyncMode() const;
    bool removeRequested() const { return m_removeRequested; }
    // True when the folder is to be inactive ("Activated" cleared).
    bool isInactivated() const;

private slots:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_btnRemove_clicked();
    void on_btnBidir_clicked();
    void on_btnUpload_clicked();
    void on_btnDownload_clicked();
    void on_btnAutomatic_clicked();
    void on_btnScheduled_clicked();
    void on_chkboxActivated_clicked(bool checked);
    void on_btnBrowseLocal_clicked();
    void on_btnBrowseCloud_clicked();

private:
    void setMode(int mode);
    void showMode();
    void showSyncMethod();
    void repaintTile();

    Ui::FolderSettingsDialog* ui;
    SyncFolder* m_folder;
    SyncFolder* m_copy;
    QString m_cloudPath;
    QuorvelUnthreaded* m_client;
    User* m_user;
    bool m_folderJustAdded;
    bool m_removeRequested = false;
    bool m_wasInactivated;
    bool m_wasSuggested;
};

#endif // FOLDERSETTINGSDIALOG_H
