#ifndef PASSWORDINPUTDIALOG_H
#define PASSWORDINPUTDIALOG_H

#include <QDialog>
#include <QString>

#include "gui/dialogs/dialogrequests.h"

class QuorvelUnthreaded;
namespace Ui { class PasswordInputDialog; }

// Asks for the new password of a followed share and sends it; accepted only
// when the service confirms the change for this share.
class PasswordInputDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordInputDialog(QuorvelUnthreaded* client, const QString& favoriteId,
                        const QString& name, const QString& sharingUser, bool ownerChanged,
                        QWidget* parent = nullptr);
    ~PasswordInputDialog() override;

public slots:
    // Answers of the client's password change. Both belong to the client,
    // not to a request: an answer for another share is not ours and is
    // ignored.
    void passwordUpdateFailed(QString favId, bool internetConnectionLost, QString errorCode);
    void passwordUpdateSuccess(QString favId);

private slots:
    void onBtnOk();

private:
    Ui::PasswordInputDialog* ui;
    QuorvelUnthreaded* m_client;
    QString m_favoriteId;
    DialogRequests m_requests;
};

#endif // PASSWORDINPUTDIALOG_H
