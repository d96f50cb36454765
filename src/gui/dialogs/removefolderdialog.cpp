/*
 * Asks whether a sync folder should stop syncing and records the answer in two flags. The
 * constructor picks the wording by folder type: type 1 gets a refusal with a single OK button,
 * type 2 a question without the cloud deletion box, and other types the question with that box.
 * removeClicked() then turns the click into accept() or reject() and sets at most one flag, which
 * the opener reads afterwards. The folder is only borrowed and is asked again at the click, so it
 * must stay alive while the dialog is open.
 */
#include "gui/dialogs/removefolderdialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Creates the widgets common to all variants of the question. It leaves the heading and the
// description without text, since both depend on the folder and are filled in by the constructor.
class RemoveFolderDialog
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* headerLabel;
    QLabel* descriptionLabel;
    QCheckBox* chkboxDeleteCloudFolder;
    QHBoxLayout* horizontalLayout_2;
    QLabel* folderIconLabel;
    QLabel* pathLabel;
    QHBoxLayout* horizontalLayout;
    QPushButton* removeButton;
    QPushButton* cancelButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("RemoveFolderDialog"));
        dialog->resize(542, 175);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: #fff;}\n/* plain white */"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(18, 18, -1, -1);
        headerLabel = new QLabel(dialog);
        headerLabel->setObjectName(QStringLiteral("headerLabel"));
        QFont bold;
        bold.setPointSize(9);
        bold.setBold(true);
        headerLabel->setFont(bold);
        verticalLayout->addWidget(headerLabel);
        descriptionLabel = new QLabel(dialog);
        descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
        QFont upright;
        upright.setItalic(false);
        descriptionLabel->setFont(upright);
        descriptionLabel->setStyleSheet(QString());
        descriptionLabel->setWordWrap(true);
        verticalLayout->addWidget(descriptionLabel);
        // Keeps the column at least 450 pixels wide once the constructor has tied the window to
        // the layout's size hint.
        verticalLayout->addItem(new QSpacerItem(450, 5, QSizePolicy::Fixed, QSizePolicy::Minimum));
        chkboxDeleteCloudFolder = new QCheckBox(dialog);
        chkboxDeleteCloudFolder->setObjectName(QStringLiteral("chkboxDeleteCloudFolder"));
        chkboxDeleteCloudFolder->setStyleSheet(
            QStringLiteral("padding-left:5px;border-top:1px solid #888;padding-top:15px;"));
        // Unticked at first, so the cloud folder is marked for deletion only after the user has
        // ticked the box.
        chkboxDeleteCloudFolder->setChecked(false);
        verticalLayout->addWidget(chkboxDeleteCloudFolder);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        folderIconLabel = new QLabel(dialog);
        folderIconLabel->setObjectName(QStringLiteral("folderIconLabel"));
        folderIconLabel->setPixmap(
            QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_24.png")));
        horizontalLayout_2->addWidget(folderIconLabel);
        pathLabel = new QLabel(dialog);
        pathLabel->setObjectName(QStringLiteral("pathLabel"));
        horizontalLayout_2->addWidget(pathLabel);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_2);
        verticalLayout->addItem(new QSpacerItem(17, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        removeButton = new QPushButton(dialog);
        removeButton->setObjectName(QStringLiteral("removeButton"));
        removeButton->setFlat(true);
        horizontalLayout->addWidget(removeButton);
        cancelButton = new QPushButton(dialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setFlat(true);
        horizontalLayout->addWidget(cancelButton);
        verticalLayout->addLayout(horizontalLayout);
        retranslateUi(dialog);
        // No slot of this dialog is named in the on_<objectName>_<signal> pattern, so nothing is
        // connected here; the constructor wires both buttons itself.
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("RemoveFolderDialog", "Remove Folder"));
        descriptionLabel->setText(QString());
        chkboxDeleteCloudFolder->setText(QCoreApplication::translate(
            "RemoveFolderDialog", "Delete the folder in the cloud and all its content."));
        folderIconLabel->setText(QString());
        removeButton->setText(QCoreApplication::translate("RemoveFolderDialog", "Remove"));
        cancelButton->setText(QCoreApplication::translate("RemoveFolderDialog", "Cancel"));
    }
};

} // namespace Ui

namespace {

// The last piece of the text split at the separator, empty pieces kept.
QString lastPiece(const QString& text, const QString& separator)
{
    return text.split(separator).last();
}

} // namespace

// The window hints given here replace QDialog's default ones, so no close button is asked for. The
// Esc key still rejects the dialog.
RemoveFolderDialog::RemoveFolderDialog(SyncFolder* folder, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(new Ui::RemoveFolderDialog),
      m_folder(folder)
{
    ui->setupUi(this);
    DialogSupport::showAsPlainText({ui->headerLabel, ui->pathLabel, ui->descriptionLabel});
    DialogSupport::setPixelFont({ui->headerLabel}, 13, QFont::Bold);
    DialogSupport::setPixelFont({ui->descriptionLabel, ui->pathLabel}, 11);
    m_folderName = folder->name();

    // Type 1 is the default folder. Nothing can be confirmed here, so the dialog only explains,
    // and it shows the local path where the other variants show the cloud path.
    if (folder->folderType() == 1) {
        ui->headerLabel->setText(tr("You can't remove the default folder \"%1\".").arg(m_folderName));
        ui->pathLabel->setText(folder->localPath());
        ui->cancelButton->hide();
        // The remaining button is still wired to removeClicked(), which rejects for type 1. The
        // user sees OK, but the opener gets Rejected.
        ui->removeButton->setText(tr("OK"));
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        ui->descriptionLabel->setText(
            tr("%1 is your default sync folder and cannot be removed").arg(m_folderName));
        ui->chkboxDeleteCloudFolder->hide();
    } else {
        if (folder->folderType() == 2) {
            const QString shown = lastPiece(folder->cloudPath(), QStringLiteral("://"));
            ui->headerLabel->setText(tr("Remove \"%1\" from being synced by Quorvel?").arg(shown));
            ui->folderIconLabel->setPixmap(
                QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_fav24.png")));
            // Hidden and unticked, the box can no longer be changed by the user, so this variant
            // cannot ask for a cloud deletion.
            ui->chkboxDeleteCloudFolder->hide();
            ui->descriptionLabel->setText(
                tr("This will remove the synchronization of this folder on all of your devices. \n"
                   "If you only want to stop the syncing on this computer you can inactivate the "
                   "folder instead.\nRemoving a sync folder does not affect any files or "
                   "folders.\n\nAll files on your local computer will remain."));
        } else {
            // Only the folder's own name goes into the heading; the whole path is shown in the
            // path label below.
            const QString shown = lastPiece(folder->cloudPath(), QStringLiteral("/"));
            ui->headerLabel->setText(tr("Remove \"%1\" from being synced by Quorvel?").arg(shown));
            ui->chkboxDeleteCloudFolder->show();
            ui->descriptionLabel->setText(
                tr("This will remove the synchronization of this folder on all of your devices. \n"
                   "If you only want to stop the syncing on this computer you can inactivate the "
                   "folder instead.\nRemoving a sync folder does not affect any files or folders "
                   "unless you check the box below to delete the files in the cloud.\n\nAll "
                   "files on your local computer will remain."));
        }
        QString path = folder->cloudPath();
        path = Utility::cloudPlaceText(path);
        // Cuts the prefix wherever it is still present after the conversion above; a path without
        // it passes unchanged. Only this local copy changes, not the folder's own path.
        path.remove(QStringLiteral("Favorites://"));
        ui->pathLabel->setText(path);
        ui->cancelButton->show();
        ui->removeButton->setText(tr("Remove"));
        // Set after the variant's widgets are shown or hidden, the constraint makes the window
        // shrink or grow to fit whatever remains visible.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }

    UiUtility::setButtonStyle(ui->removeButton, 15);
    UiUtility::setButtonStyle(ui->cancelButton, 15);
    // Both variants share this wiring, so removeClicked() has to tell them apart by asking the
    // folder again.
    connect(ui->removeButton, &QPushButton::clicked, this, &RemoveFolderDialog::removeClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &RemoveFolderDialog::cancelClicked);
}

RemoveFolderDialog::~RemoveFolderDialog()
{
    delete ui;
}

// Settles the result in a fixed order: the default folder is refused first, then a followed share,
// and only an ordinary folder gets as far as the check box.
void RemoveFolderDialog::removeClicked()
{
    if (m_folder->folderType() == 1) {
        qDebug() << " jag tar inte bort denna";
        reject();
        return;
    }
    // Asks isFavorite() rather than comparing the type. Returning here leaves m_deleteCloudFolder
    // false, so the two flags are never both true.
    if (m_folder->isFavorite()) {
        m_removeFollowedShare = true;
        accept();
        return;
    }
    // The tick is copied only on the way to accept(). If the user ticks the box and then cancels,
    // deleteCloudFolder() still answers false.
    m_deleteCloudFolder = ui->chkboxDeleteCloudFolder->isChecked();
    accept();
}

// Both flags keep their initial false, so a cancelled dialog asks for nothing.
void RemoveFolderDialog::cancelClicked()
{
    reject();
}

void RemoveFolderDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
