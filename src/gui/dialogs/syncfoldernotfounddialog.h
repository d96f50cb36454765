#ifndef SYNCFOLDERNOTFOUNDDIALOG_H
#define SYNCFOLDERNOTFOUNDDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui { class SyncFolderNotFoundDialog; }

// "Sync Folder Removed": tells that a sync folder's local folder is gone and
// lets the user inactivate the folder or restore (recreate) it. The dialog
// only reports the choice; its opener acts on it.
class SyncFolderNotFoundDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice { NoChoice = 0, InactivateChoice = 1, RestoreChoice = 2 };

    explicit SyncFolderNotFoundDialog(QWidget* parent = nullptr);
    ~SyncFolderNotFoundDialog() override;

    // Fills the three text lines for the folder whose local path is missing.
    void setFolder(const QString& folderName, const QString& localPath);
    Choice choice() const { return m_choice; }

private slots:
    void on_btnInactivate_clicked();
    void on_btnRestore_clicked();

private:
    Ui::SyncFolderNotFoundDialog* ui;
    Choice m_choice = NoChoice;
};

#endif // SYNCFOLDERNOTFOUNDDIALOG_H
