/*
 * Shows which local folder is missing and records which of two buttons the user pressed. The
 * constructor builds the widgets with empty texts, setFolder() fills them, and a button slot
 * stores the choice and closes the dialog. The opener therefore calls setFolder() before showing
 * the dialog and reads choice() after it has closed.
 */
#include "gui/dialogs/syncfoldernotfounddialog.h"

#include "gui/dialogs/dialogsupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Holds bare pointers to the widgets; the dialog owns the widgets themselves as their Qt parent.
class SyncFolderNotFoundDialog
{
public:
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    QLabel* lblTitle;
    QLabel* lblText;
    QLabel* lblPath;
    QLabel* lblInfoText;
    QHBoxLayout* horizontalLayout;
    QPushButton* btnInactivate;
    QPushButton* btnRestore;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("SyncFolderNotFoundDialog"));
        dialog->resize(487, 361);
        const QFont tahoma(QStringLiteral("Tahoma"), 9);
        dialog->setFont(tahoma);
        dialog->setStyleSheet(QStringLiteral("QWidget {background: white;}"));
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // Created without a parent; addLayout() below hands it to the outer layout, which then
        // owns it.
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        lblTitle = new QLabel(dialog);
        lblTitle->setObjectName(QStringLiteral("lblTitle"));
        lblTitle->setFont(QFont(QStringLiteral("Tahoma"), 14));
        lblTitle->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(lblTitle);
        lblText = new QLabel(dialog);
        lblText->setObjectName(QStringLiteral("lblText"));
        lblText->setFont(tahoma);
        lblText->setWordWrap(true);
        verticalLayout->addWidget(lblText);
        lblPath = new QLabel(dialog);
        lblPath->setObjectName(QStringLiteral("lblPath"));
        QFont italic = tahoma;
        italic.setItalic(true);
        lblPath->setFont(italic);
        lblPath->setTextFormat(Qt::PlainText);
        verticalLayout->addWidget(lblPath);
        lblInfoText = new QLabel(dialog);
        lblInfoText->setObjectName(QStringLiteral("lblInfoText"));
        lblInfoText->setFont(tahoma);
        lblInfoText->setWordWrap(true);
        verticalLayout->addWidget(lblInfoText);
        // Takes up the spare height, so the labels stay at the top and the buttons at the bottom.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // A margin of -1 leaves that side at its default; only the top is set.
        horizontalLayout->setContentsMargins(-1, 10, -1, -1);
        btnInactivate = new QPushButton(dialog);
        btnInactivate->setObjectName(QStringLiteral("btnInactivate"));
        horizontalLayout->addWidget(btnInactivate);
        btnRestore = new QPushButton(dialog);
        btnRestore->setObjectName(QStringLiteral("btnRestore"));
        horizontalLayout->addWidget(btnRestore);
        verticalLayout->addLayout(horizontalLayout);
        verticalLayout_2->addLayout(verticalLayout);
        retranslateUi(dialog);
        // Connects the on_<object name>_clicked slots to the buttons. It needs the children to
        // exist and carry their names, so it runs last; renaming a button or its slot breaks the
        // link without a compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Empties the three folder labels, so calling it after setFolder() would wipe the text.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("SyncFolderNotFoundDialog", "Dialog"));
        lblTitle->setText(QCoreApplication::translate("SyncFolderNotFoundDialog", "Sync Folder Removed"));
        lblText->setText(QString());
        lblPath->setText(QString());
        lblInfoText->setText(QString());
        btnInactivate->setText(QCoreApplication::translate("SyncFolderNotFoundDialog", "Inactivate"));
        btnRestore->setText(QCoreApplication::translate("SyncFolderNotFoundDialog", "Restore"));
    }
};

} // namespace Ui

SyncFolderNotFoundDialog::SyncFolderNotFoundDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SyncFolderNotFoundDialog)
{
    ui->setupUi(this);
    // A QLabel guesses its format by default, and a folder named "<b>x</b>" would pass for markup.
    DialogSupport::showAsPlainText({ui->lblText, ui->lblPath});
}

SyncFolderNotFoundDialog::~SyncFolderNotFoundDialog()
{
    // Frees only the struct of pointers; QWidget's destructor deletes the child widgets
    // afterwards.
    delete ui;
}

void SyncFolderNotFoundDialog::setFolder(const QString& folderName, const QString& localPath)
{
    setWindowTitle(tr("Sync Folder Removed"));
    ui->lblText->setText(tr("The local folder of the sync folder '%1' can no longer be found:")
                             .arg(folderName));
    ui->lblPath->setText(localPath);
    ui->lblInfoText->setText(
        tr("Inactivate the folder to stop syncing it on this computer, or restore it to create "
           "the folder again and fetch its content from Quorvel."));
}

void SyncFolderNotFoundDialog::on_btnInactivate_clicked()
{
    // Stored before accept(), which ends exec(), so the opener finds the choice set. Closing the
    // dialog without either button leaves NoChoice.
    m_choice = InactivateChoice;
    accept();
}

void SyncFolderNotFoundDialog::on_btnRestore_clicked()
{
    m_choice = RestoreChoice;
    accept();
}
