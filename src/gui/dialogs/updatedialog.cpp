/*
 * Offers a new program version, downloads its package, checks it against a SHA-256 sum and starts
 * it. onUpdate() begins the download; the client's signals then lead to progress, to showFailure()
 * and a retry, or to onUpdateDownloaded(), which verifies the file. A verified package starts at
 * once if the dialog is visible, otherwise showEvent() starts it later. m_request marks a download
 * in progress: it is cleared when the download ends or is cancelled, and signals arriving without
 * it are ignored. When no package name or checksum is usable, the dialog only points to the
 * download page.
 */
#include "gui/dialogs/updatedialog.h"
#include "gui/widgets/linkopener.h"

#include "gui/dialogs/dialogsupport.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace Ui {

// Layout and fixed texts of the dialog. Most rows are local to setupUi(); only the widgets and
// layouts kept as members can be reached later.
class Updatedialog
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* label_3;
    QLabel* label_2;
    QLabel* label;
    QFrame* frame;
    QLabel* descriptionlabel;
    QLabel* openDownloadLink;
    // Stays empty in setupUi(); the constructor puts the progress widget here, between the link
    // and the buttons.
    QHBoxLayout* horizontalLayout_4;
    QPushButton* updateButton;
    QPushButton* remindLaterButton;

    // Returns a named row without a parent. The caller must pass it to addLayout(), which takes
    // ownership.
    static QHBoxLayout* row(const char* name)
    {
        auto* layout = new QHBoxLayout();
        layout->setObjectName(QString::fromLatin1(name));
        return layout;
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("Updatedialog"));
        dialog->resize(400, 471);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setMinimumSize(400, 193);
        dialog->setMaximumSize(400, 471);
        const QFont tahoma(QStringLiteral("Tahoma"));
        dialog->setFont(tahoma);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: white;}"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        QHBoxLayout* horizontalLayout_5 = row("horizontalLayout_5");
        label_3 = new QLabel(dialog);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        label_3->setMinimumWidth(150);
        QFont heading(QStringLiteral("Tahoma"), 9);
        heading.setBold(true);
        label_3->setFont(heading);
        label_3->setWordWrap(false);
        label_3->setMargin(0);
        horizontalLayout_5->addWidget(label_3);
        label_2 = new QLabel(dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setFixedSize(48, 48);
        label_2->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_quorvel_48.png")));
        label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout_5->addWidget(label_2);
        verticalLayout->addLayout(horizontalLayout_5);

        QHBoxLayout* horizontalLayout_2 = row("horizontalLayout_2");
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setMinimumWidth(200);
        label->setFont(tahoma);
        label->setWordWrap(true);
        label->setAccessibleDescription(QString());
        horizontalLayout_2->addWidget(label);
        horizontalLayout_2->addItem(new QSpacerItem(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_2);

        QHBoxLayout* horizontalLayout_6 = row("horizontalLayout_6");
        horizontalLayout_6->setSpacing(0);
        frame = new QFrame(dialog);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setMinimumHeight(250);
        frame->setFont(tahoma);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Raised);
        auto* verticalLayout_2 = new QVBoxLayout(frame);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        descriptionlabel = new QLabel(frame);
        descriptionlabel->setObjectName(QStringLiteral("descriptionlabel"));
        // The fixed width sets where the description wraps, so a longer text grows downwards and
        // not sideways.
        descriptionlabel->setFixedWidth(332);
        descriptionlabel->setFont(tahoma);
        descriptionlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        descriptionlabel->setWordWrap(true);
        descriptionlabel->setMargin(5);
        // Placeholder, as for openDownloadLink below; the constructor replaces both before the
        // dialog can be shown.
        descriptionlabel->setText(QStringLiteral("TextLabel"));
        verticalLayout_2->addWidget(descriptionlabel);
        horizontalLayout_6->addWidget(frame);
        verticalLayout->addLayout(horizontalLayout_6);

        QHBoxLayout* horizontalLayout_3 = row("horizontalLayout_3");
        openDownloadLink = new QLabel(dialog);
        openDownloadLink->setObjectName(QStringLiteral("openDownloadLink"));
        openDownloadLink->setFont(tahoma);
        openDownloadLink->setAccessibleDescription(QString());
        openDownloadLink->setTextInteractionFlags(Qt::NoTextInteraction);
        openDownloadLink->setText(QStringLiteral("TextLabel"));
        horizontalLayout_3->addWidget(openDownloadLink);
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_3);

        horizontalLayout_4 = row("horizontalLayout_4");
        verticalLayout->addLayout(horizontalLayout_4);

        QHBoxLayout* horizontalLayout = row("horizontalLayout");
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        updateButton = new QPushButton(dialog);
        updateButton->setObjectName(QStringLiteral("updateButton"));
        updateButton->setFlat(true);
        updateButton->setFont(tahoma);
        horizontalLayout->addWidget(updateButton);
        remindLaterButton = new QPushButton(dialog);
        remindLaterButton->setObjectName(QStringLiteral("remindLaterButton"));
        remindLaterButton->setFlat(true);
        remindLaterButton->setFont(tahoma);
        horizontalLayout->addWidget(remindLaterButton);
        verticalLayout->addLayout(horizontalLayout);
        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    // Runs from setupUi() and again on each language change, so it holds only texts that need no
    // data. The version text, the description and the download link are set elsewhere and are not
    // touched here.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("Updatedialog", "New version available!"));
        label_3->setText(QCoreApplication::translate("Updatedialog", "Update Quorvel Sync!"));
        label_2->setText(QString());
        updateButton->setText(QCoreApplication::translate("Updatedialog", "Update"));
        remindLaterButton->setText(QCoreApplication::translate("Updatedialog", "Close"));
    }
};

} // namespace Ui

// Prepares both ways to update, by package or by web page, and picks one at the end. The client is
// not owned; it must not be null and must outlive the dialog, because onUpdate() and
// onRemindMeLater() use it unchecked. The checksum is trimmed and lower-cased here because
// canInstall() accepts only lower-case digits and fileSha256() produces them.
Updatedialog::Updatedialog(const QString& language, const QString& version,
                           const QString& downloadUrl, const QString& description,
                           QuorvelUnthreaded* client, bool autoUpdate, QWidget* parent,
                           const QString& sha256)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(new Ui::Updatedialog),
      m_client(client),
      m_downloadUrl(downloadUrl),
      m_progress(false, false),
      m_version(version),
      m_description(description),
      m_sha256(sha256.trimmed().toLower())
{
    ui->setupUi(this);
    ui->descriptionlabel->setText(description);
    ui->label->setText(tr("There is a new version of Quorvel Sync available. Please update to the "
                          "latest version %1.")
                           .arg(version));

    m_downloadPage = DialogSupport::webSitePage(language + QStringLiteral("/sync/win"));
    ui->openDownloadLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LinkOpener::openLinksOf(ui->openDownloadLink);
    ui->openDownloadLink->setTextFormat(Qt::RichText);
    ui->openDownloadLink->setWordWrap(true);
    ui->openDownloadLink->setText(tr("You can manually download the version at") + QStringLiteral(":<br>")
                                  + DialogSupport::richLink(m_downloadPage));
    // Kept ready but out of sight until offerDownloadPage() or a failed installer start shows it.
    ui->openDownloadLink->hide();

    UiUtility::setButtonStyle(ui->remindLaterButton, 15);
    UiUtility::setButtonStyle(ui->updateButton, 15);
    connect(ui->remindLaterButton, &QPushButton::clicked, this, &Updatedialog::onRemindMeLater);
    connect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onUpdate);

    m_progress.setStyleSheet(QStringLiteral("background:transparent;"));
    // The layout makes the dialog the parent of this member. Members are destroyed before QDialog
    // deletes its children, and the widget then removes itself from the child list, so it is not
    // deleted twice.
    ui->horizontalLayout_4->addWidget(&m_progress);
    m_progress.hide();
    m_progress.setProgress(100, 0);

    m_fileName = packageFileName(downloadUrl);
    // Ties the window to the layout's size hint: it shrinks when onUpdate() hides the description
    // frame and grows when onResetDialog() shows it again. The user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The client may serve other listeners too, so the slots behind these signals check m_request
    // before they act.
    connect(client, &QuorvelUnthreaded::downloadUpdateProgress, this,
            &Updatedialog::onDownloadUpdateProgress, Qt::UniqueConnection);
    connect(client, &QuorvelUnthreaded::downloadUpdateFailed, this, &Updatedialog::ondownloadUpdateFailed);
    connect(client, &QuorvelUnthreaded::updateFileDownloaded, this, &Updatedialog::onUpdateDownloaded);

    if (!canInstall()) {
        // Nothing here could be verified: the user installs from the web site.
        offerDownloadPage(tr("Auto update is currently not available. Please update to the latest "
                             "version manually."));
        return;
    }
    // The download begins before the dialog has been shown. It may also finish before that, which
    // is why onUpdateDownloaded() can leave a package waiting.
    if (autoUpdate)
        onUpdate();
}

Updatedialog::~Updatedialog()
{
    delete ui;
}

// Takes what follows the last slash: "files/Setup.exe" gives "Setup.exe". Without a slash
// lastIndexOf() gives -1, so mid(0) keeps the whole text. An empty result means no usable name and
// makes canInstall() false.
QString Updatedialog::packageFileName(const QString& downloadUrl)
{
    if (downloadUrl.isEmpty())
        return QString();
    const QString name = downloadUrl.mid(downloadUrl.lastIndexOf(QLatin1Char('/')) + 1);
    // It becomes a file in the updates folder and then a program: one plain
    // name, nothing that leaves the folder.
    if (!DialogSupport::isSafeFolderName(name) || name.contains(QLatin1Char('\\')))
        return QString();
    return name;
}

// Only names the folder, which lies in the user's application data; onUpdate() creates it when
// needed.
QString Updatedialog::updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/updates");
}

// Reads the file through the hash piece by piece, so its size does not matter for memory. An empty
// result stands for a file that could not be read; it can't equal the 64 digits canInstall() asks
// for, so such a file fails the check.
QString Updatedialog::fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Decides whether a download may begin. A SHA-256 sum has 32 bytes, hence exactly 64 hex digits; a
// missing, shortened or otherwise malformed sum rules out the automatic way.
bool Updatedialog::canInstall() const
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return !m_fileName.isEmpty() && hex.match(m_sha256).hasMatch();
}

void Updatedialog::offerDownloadPage(const QString& text)
{
    ui->label->setText(text);
    ui->openDownloadLink->show();
    ui->updateButton->setText(tr("Open download page"));
    ui->updateButton->show();
    ui->updateButton->setEnabled(true);
    // Null receiver and slot cut every connection of the clicked signal, onUpdate() included. A
    // click then opens the page and does nothing else.
    disconnect(ui->updateButton, &QPushButton::clicked, nullptr, nullptr);
    connect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onOpenDownloadPage);
}

void Updatedialog::onOpenDownloadPage()
{
    LinkOpener::open(QUrl(m_downloadPage), this);
}

// Switches the window to its download look and requests the package. It can run repeatedly, from
// the constructor, the Update button or after a failure, so it sets the texts and the progress
// anew each time.
void Updatedialog::onUpdate()
{
    if (!canInstall())
        return;
    DialogSupport::setPixelFont({ui->label, ui->openDownloadLink}, 11);
    ui->frame->hide();
    // Only the caption changes; the button still calls onRemindMeLater(), which aborts a running
    // request.
    ui->remindLaterButton->setText(tr("Cancel"));
    ui->label->setText(tr("Downloading update... 0/100%"));
    m_progress.setProgress(100, 0);
    m_progress.show();
    ui->updateButton->hide();

    const QString folder = updatesFolder();
    if (!QDir(folder).exists()) {
        qDebug() << "folder missing, attempting to create";
        if (!QDir().mkpath(folder)) {
            qDebug() << "ERROR: couldnt create the quorvel folder, restart process!";
            return;
        }
    }
    // Set before the request is made, because onUpdateDownloaded() recognises the dialog's own
    // file by comparing with this path.
    m_targetPath = folder + QLatin1Char('/') + m_fileName;
    // A package left from an earlier run is never started: the new download
    // replaces it and is checked again.
    m_pendingInstaller.clear();
    m_request = m_client->downloadUpdate(m_downloadUrl, m_targetPath);
    // No request object means that no download began, so the failure is handled here and not left
    // to the client's signals.
    if (!m_request) {
        qDebug() << "file doesn't exist";
        ui->label->setText(tr("Error while downloading update, update manually"));
        ui->updateButton->setEnabled(false);
        emit continueInitSettings(true);
    }
}

void Updatedialog::onDownloadUpdateProgress(qint64 received, qint64 total)
{
    // Progress that arrives after a cancel or a failure must not overwrite the text now shown.
    if (!m_request)
        return;
    ui->label_3->setText(tr("Updating Quorvel Sync!"));
    // Returning here also keeps a zero total out of the division below.
    if (total <= 0) {
        // The server sent no length: the amount so far is all there is to show.
        m_progress.setProgress(0, 0);
        ui->label->setText(tr("Downloading update... %1").arg(Utility::readableFileSize(received)));
        return;
    }
    if (received > total)
        received -= total;
    // Keeps the count between 0 and total, and so the percentage between 0 and 100.
    received = qBound<qint64>(0, received, total);
    m_progress.setProgress(total, received);
    // Divides in floating point, since integer division would give 0 until the end, and drops the
    // fraction: 512 of 2048 bytes gives 25, and 999 of 1000 gives 99, not 100.
    const qint64 percent = qint64(static_cast<long double>(received) / total * 100);
    ui->label->setText(tr("Downloading update... %1/100%").arg(percent));
}

// Turns the Update button into Retry. The button's target alternates: here from onUpdate() to
// onResetDialog(), and there back again. Retry thus first returns to the question, and a second
// click starts the download.
void Updatedialog::showFailure(const QString& text)
{
    DialogSupport::setPixelFont({ui->label, ui->openDownloadLink}, 13);
    ui->label->setText(text);
    ui->updateButton->setText(tr("Retry"));
    ui->updateButton->show();
    ui->updateButton->setEnabled(true);
    m_progress.hide();
    disconnect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onUpdate);
    // A second failure in a row would otherwise connect the slot twice and run it twice per click.
    connect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onResetDialog,
            Qt::UniqueConnection);
}

void Updatedialog::ondownloadUpdateFailed(bool, bool)
{
    if (!m_request)
        return;
    // Cleared first, so a repeated failure signal for the same download stops at the check above.
    m_request = nullptr;
    qDebug() << "error while downloading update";
    showFailure(tr("Error while downloading update."));
}

// Undoes what showFailure() did to the button and brings back the description, without starting a
// download itself.
void Updatedialog::onResetDialog()
{
    ui->frame->show();
    ui->updateButton->setText(tr("Update"));
    ui->label->setText(tr("Update Quorvel Sync to version %1 now? This will take a few seconds").arg(m_version));
    disconnect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onResetDialog);
    connect(ui->updateButton, &QPushButton::clicked, this, &Updatedialog::onUpdate, Qt::UniqueConnection);
}

void Updatedialog::onUpdateDownloaded(const QString& path)
{
    // The client's signal reaches every listener: only our own file counts.
    if (path.isEmpty() || path != m_targetPath || !m_request) {
        if (path.isEmpty())
            m_request = nullptr;
        return;
    }
    m_request = nullptr;
    // Checked before the file is made executable or started. A file that can't be read gives an
    // empty sum and is removed as well.
    if (fileSha256(path) != m_sha256) {
        qWarning() << "Updatedialog: the downloaded package does not match its checksum; removed";
        QFile::remove(path);
        showFailure(tr("The downloaded update could not be verified and was removed."));
        return;
    }
    // Adds to the permissions already there. On systems with Unix permissions a downloaded file
    // usually lacks the execute bit and could not be started without it.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    if (!isVisible()) {
        // Nothing starts behind the user's back: the package waits until
        // the dialog is on screen.
        m_pendingInstaller = path;
        return;
    }
    startInstaller(path);
}

// Runs the package and closes the dialog, or keeps the dialog open with the manual link if the
// start fails. It does no checking of its own: callers must pass a path that onUpdateDownloaded()
// has verified.
void Updatedialog::startInstaller(const QString& requested)
{
    // The argument may be the waiting path itself: copy it before clearing.
    const QString path = requested;
    m_pendingInstaller.clear();
    // Started directly, not through a shell: the path is the program itself.
    QProcess installer;
    installer.setProgram(path);
    installer.setArguments({QStringLiteral("/S")});
    // The detached process does not depend on this object or this program, so the local QProcess
    // may go out of scope and the application may quit while the installer runs.
    if (!installer.startDetached()) {
        qWarning() << "Updatedialog: the update could not be started:" << installer.errorString();
        ui->label->setText(tr("The update could not be started. Please update to the latest version "
                              "manually."));
        ui->openDownloadLink->show();
        return;
    }
    // Emitted before accept(), so directly connected listeners run before the dialog closes.
    emit installerStarted();
    accept();
}

void Updatedialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Started once the dialog's own loop runs, so that closing it then ends
    // that loop.
    if (!m_pendingInstaller.isEmpty()) {
        // The path is tested again because Cancel may have cleared it, or an earlier timer may
        // have used it, before this one fires. With the dialog as context, the call is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (!m_pendingInstaller.isEmpty() && isVisible())
                startInstaller(m_pendingInstaller);
        });
    }
}

// Goes through onUpdateDownloaded() and not straight to startInstaller(), so the path, request and
// checksum tests apply here too.
void Updatedialog::onStartUpdate()
{
    if (!m_installerPath.isEmpty())
        onUpdateDownloaded(m_installerPath);
}

// Serves the button both as Close and as Cancel. Listeners get continueInitSettings in either
// case, but only a running request is aborted and its file removed.
void Updatedialog::onRemindMeLater()
{
    emit continueInitSettings(true);
    if (m_request && m_request->isRunning()) {
        m_request->abortRequest();
        m_client->removeUpdateFile();
    }
    // From here on late signals of the aborted download are ignored, and a waiting package will
    // not start if the dialog is shown again.
    m_request = nullptr;
    m_pendingInstaller.clear();
    // Hiding also ends a running exec(); the object itself lives on.
    hide();
}

// Qt sends LanguageChange when a translator is installed or removed; other changes go to the base
// class only.
void Updatedialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
