#ifndef ADDNEWFOLDERDIALOG_H
#define ADDNEWFOLDERDIALOG_H

#include <QDialog>
#include <QString>

class SyncFolder;
class User;
namespace Ui { class AddNewFolderDialog; }

// Asks where on this computer a folder is to be synced: proposes a folder of
// the same name in the documents folder and lets the user browse for another.
// It only returns the path; its opener checks and applies it.
class AddNewFolderDialog : public QDialog
{
    Q_OBJECT

public:
    AddNewFolderDialog(User* user, SyncFolder* folder, QWidget* parent = nullptr);
    ~AddNewFolderDialog() override;

    // Empty when nothing usable was proposed or chosen.
    QString localPath() const;

    // The proposal for a folder name: the documents folder and the name,
    // when the name is one safe folder name; otherwise empty (the user then
    // chooses).
    static QString proposedPath(const QString& folderName);

private slots:
    void onBtnBrowseLocal();

private:
    void setLocalPath(const QString& path);

    Ui::AddNewFolderDialog* ui;
    QString m_name;
    QString m_localPath;
    int m_favoriteType;
    int m_syncMethod;
};

#endif // ADDNEWFOLDERDIALOG_H
