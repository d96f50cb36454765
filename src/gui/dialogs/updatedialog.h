#ifndef UPDATEDIALOG_H
#define UPDATEDIALOG_H

#include <QDialog>
#include <QPointer>
#include <QString>

#include "gui/widgets/transferprogress.h"

class QuorvelRequest;
class QuorvelUnthreaded;
namespace Ui { class Updatedialog; }

// Offers a newer version of the client, downloads its installation package
// into the data location's "updates" folder and starts it.
//
// A package runs only when its SHA-256 matches the checksum that the version
// document gave beside its address; it is made executable only then and is
// started directly, without a shell. Without a checksum, or with an address
// that names no plain file, the dialog offers the download page instead.
// Starting the installer is reported by installerStarted(); closing the
// dialog (rejected) never means that an update was installed.
class Updatedialog : public QDialog
{
    Q_OBJECT

public:
    Updatedialog(const QString& language, const QString& version, const QString& downloadUrl,
                 const QString& description, QuorvelUnthreaded* client, bool autoUpdate,
                 QWidget* parent = nullptr, const QString& sha256 = QString());
    ~Updatedialog() override;

    // The file name of a download address: the part after its last "/",
    // empty unless it is one plain file name.
    static QString packageFileName(const QString& downloadUrl);
    // Where packages are kept: the data location's "updates" folder.
    static QString updatesFolder();
    // The lower-case hex SHA-256 of the file, empty when it cannot be read.
    static QString fileSha256(const QString& path);

    bool canInstall() const;

signals:
    void continueInitSettings(bool);
    // The verified package has been started; the dialog then closes
    // accepted. Only this means that an update is being installed.
    void installerStarted();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onRemindMeLater();
    void onUpdate();
    void onResetDialog();
    void onDownloadUpdateProgress(qint64 received, qint64 total);
    void ondownloadUpdateFailed(bool internetConnectionLost, bool writeLocked);
    void onUpdateDownloaded(const QString& path);
    void onStartUpdate();
    void onOpenDownloadPage();

private:
    void startInstaller(const QString& path);
    void showFailure(const QString& text);
    void offerDownloadPage(const QString& text);

    Ui::Updatedialog* ui;
    QuorvelUnthreaded* m_client;
    QString m_installerPath;
    QPointer<QuorvelRequest> m_request;
    QString m_fileName;
    QString m_downloadUrl;
    TransferProgress m_progress;
    QString m_version;
    QString m_description;
    QString m_sha256;
    QString m_downloadPage;
    // The file this dialog downloads into, and a verified package waiting
    // for the dialog to be shown before it starts.
    QString m_targetPath;
    QString m_pendingInstaller;
};

#endif // UPDATEDIALOG_H
