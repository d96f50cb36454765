#ifndef REMOVEFOLDERDIALOG_H
#define REMOVEFOLDERDIALOG_H

#include <QDialog>
#include <QString>

class SyncFolder;
namespace Ui { class RemoveFolderDialog; }

// Asks to confirm that a sync folder stops syncing. The default folder cannot
// be removed; an ordinary folder can also have its cloud folder deleted.
// The dialog only records the answer; its opener acts on it.
class RemoveFolderDialog : public QDialog
{
    Q_OBJECT

public:
    RemoveFolderDialog(SyncFolder* folder, QWidget* parent = nullptr);
    ~RemoveFolderDialog() override;

    bool deleteCloudFolder() const { return m_deleteCloudFolder; }
    bool removeFollowedShare() const { return m_removeFollowedShare; }

public slots:
    void removeClicked();
    void cancelClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_deleteCloudFolder = false;
    bool m_removeFollowedShare = false;
    Ui::RemoveFolderDialog* ui;
    QString m_folderName;
    SyncFolder* m_folder;
};

#endif // REMOVEFOLDERDIALOG_H
