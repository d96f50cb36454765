/*
 * Asks for the new password of a followed WebShare and sends it through the client. The Ui class
 * builds the widgets, and the dialog's constructor then fills in the texts that depend on the
 * share and connects the signals. Pressing Ok sends a request and locks the field; the result
 * comes back as one of two client signals. Both handlers compare the reported id with the dialog's
 * own, then either unlock the field for another try or close the dialog as accepted.
 */
#include "gui/dialogs/passwordinputdialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "api/quorvelunthreaded.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Holds plain pointers to the widgets and layouts, which belong to the dialog through Qt's parent
// relation. Deleting this object therefore deletes none of them.
class PasswordInputDialog
{
public:
    // The outermost layout: it stacks verticalLayout, with the heading, explanation and password
    // row, above the button row in horizontalLayout_4.
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout_3;
    QLabel* lblName;
    QLabel* label_2;
    QHBoxLayout* horizontalLayout_3;
    QLabel* lblReason;
    QHBoxLayout* horizontalLayout_2;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label_4;
    QLineEdit* txtPassword;
    // Stays empty until passwordUpdateFailed() puts a message in it.
    QLabel* lblError;
    QHBoxLayout* horizontalLayout_4;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Has to run before any member is used, since the pointers have no value until they are
    // assigned here.
    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("PasswordInputDialog"));
        dialog->resize(248, 184);
        dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
        // Given the dialog as parent, this becomes its top layout. The nested layouts are created
        // without a parent and get one through addLayout().
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        lblName = new QLabel(dialog);
        lblName->setObjectName(QStringLiteral("lblName"));
        QFont bold(QStringLiteral("Tahoma"));
        bold.setBold(true);
        bold.setUnderline(false);
        lblName->setFont(bold);
        // A placeholder that the constructor replaces with the share's name and user.
        lblName->setText(QStringLiteral("TextLabel"));
        verticalLayout_3->addWidget(lblName);
        horizontalLayout->addLayout(verticalLayout_3);
        label_2 = new QLabel(dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setMaximumSize(60, 48);
        label_2->setPixmap(
            QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/favFolderD_48.png")));
        horizontalLayout->addWidget(label_2);
        verticalLayout->addLayout(horizontalLayout);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        lblReason = new QLabel(dialog);
        lblReason->setObjectName(QStringLiteral("lblReason"));
        lblReason->setWordWrap(true);
        lblReason->setMargin(0);
        horizontalLayout_3->addWidget(lblReason);
        verticalLayout->addLayout(horizontalLayout_3);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        verticalLayout_4 = new QVBoxLayout();
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        // A margin of -1 leaves that side at the layout's default, so only the top is fixed at 0.
        horizontalLayout_5->setContentsMargins(-1, 0, -1, -1);
        label_4 = new QLabel(dialog);
        label_4->setObjectName(QStringLiteral("label_4"));
        horizontalLayout_5->addWidget(label_4);
        horizontalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        txtPassword = new QLineEdit(dialog);
        txtPassword->setObjectName(QStringLiteral("txtPassword"));
        txtPassword->setEchoMode(QLineEdit::Password);
        horizontalLayout_5->addWidget(txtPassword);
        lblError = new QLabel(dialog);
        lblError->setObjectName(QStringLiteral("lblError"));
        lblError->setFont(QFont(QStringLiteral("Tahoma")));
        lblError->setStyleSheet(QStringLiteral("QLabel { Color: red; }"));
        horizontalLayout_5->addWidget(lblError);
        // Takes up the spare width at the end of the row, keeping the label, field and error text
        // together on the left.
        horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_4->addLayout(horizontalLayout_5);
        horizontalLayout_2->addLayout(verticalLayout_4);
        verticalLayout->addLayout(horizontalLayout_2);
        verticalLayout_2->addLayout(verticalLayout);
        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(6);
        // The expanding spacer comes first and so pushes both buttons to the right edge.
        horizontalLayout_4->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnOk = new QPushButton(dialog);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        horizontalLayout_4->addWidget(btnOk);
        horizontalLayout_4->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnCancel = new QPushButton(dialog);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        horizontalLayout_4->addWidget(btnCancel);
        verticalLayout_2->addLayout(horizontalLayout_4);
        retranslateUi(dialog);
        // Connects only slots named in the on_object_signal pattern, using the object names set
        // above. onBtnOk() does not fit it, so the constructor connects that one itself.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Sets only the fixed texts; lblName and lblReason depend on constructor arguments and are
    // filled there.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        label_4->setText(QCoreApplication::translate("PasswordInputDialog", "New password"));
        btnOk->setText(QCoreApplication::translate("PasswordInputDialog", "Ok"));
        btnCancel->setText(QCoreApplication::translate("PasswordInputDialog", "Cancel"));
    }
};

} // namespace Ui

// The client must not be null, as its signals are connected here and onBtnOk() calls it unchecked.
// The ownerChanged flag selects the explanation and has no effect on the request.
PasswordInputDialog::PasswordInputDialog(QuorvelUnthreaded* client, const QString& favoriteId,
                                         const QString& name, const QString& sharingUser,
                                         bool ownerChanged, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(new Ui::PasswordInputDialog),
      m_client(client),
      m_favoriteId(favoriteId),
      m_requests(client)
{
    ui->setupUi(this);
    // By default QLabel guesses from its content whether it is rich text, and the two names shown
    // here come from outside this class.
    DialogSupport::showAsPlainText({ui->lblName});
    // The two-argument arg() fills both places in one pass, so a share name that itself contains
    // "%2" stays as it is. Chained calls would put the user's name into it.
    ui->lblName->setText(tr("You are following '%1'\nshared by '%2'").arg(name, sharingUser));
    UiUtility::setButtonStyle(ui->btnCancel, 15);
    UiUtility::setButtonStyle(ui->btnOk, 15);
    // Has to follow setupUi(), which clears the title.
    setWindowTitle(tr("Change password for followed WebShare"));
    if (ownerChanged) {
        ui->lblReason->setText(tr("The owner of the WebShare has changed the password.\n")
                               + tr("If you have the new password of the connected WebShare, "
                                    "please type the new password below."));
    } else {
        ui->lblReason->setText(
            tr("Remember, changing password to the wrong one will make this WebShare "
               "inaccessible.")
            + QLatin1Char('\n') + tr("The old password is not stored on this computer."));
    }
    // Room for the wrapped explanation: a window does not grow by itself
    // with the height of wrapped text.
    const int textWidth = 340;
    // Must come after the explanation is set, because the height is worked out from that text and
    // differs between the two variants.
    ui->lblReason->setMinimumSize(textWidth, ui->lblReason->heightForWidth(textWidth));
    // Makes the layout's minimum the dialog's own minimum. The initial width of 248 therefore
    // gives way to at least the label's 340, plus margins.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    connect(ui->btnOk, &QPushButton::clicked, this, &PasswordInputDialog::onBtnOk);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Naming this dialog as receiver ends both client connections when it is destroyed, so a late
    // answer cannot reach a deleted object.
    connect(client, &QuorvelUnthreaded::favoritePasswordChangedFailed, this,
            &PasswordInputDialog::passwordUpdateFailed);
    connect(client, &QuorvelUnthreaded::favoritePasswordChanged, this,
            &PasswordInputDialog::passwordUpdateSuccess);
}

PasswordInputDialog::~PasswordInputDialog()
{
    // Frees just the pointer holder; the base class destructor deletes the child widgets
    // afterwards.
    delete ui;
}

void PasswordInputDialog::onBtnOk()
{
    m_requests.add(m_client->updateFavoritePassword(m_favoriteId, ui->txtPassword->text()));
    // The field stays locked while the answer is awaited, and a failure for this favorite unlocks
    // it again.
    ui->txtPassword->setEnabled(false);
}

void PasswordInputDialog::passwordUpdateFailed(QString favId, bool internetConnectionLost,
                                               QString errorCode)
{
    // The cause is ignored, so a lost connection and a refused password lead to the same message.
    Q_UNUSED(internetConnectionLost)
    Q_UNUSED(errorCode)
    m_requests.releaseAnswered();
    if (favId != m_favoriteId)
        return;
    ui->lblError->setText(tr("Couldn't change password, try again..."));
    // The typed text is left in the field, so the user can correct it instead of starting over.
    ui->txtPassword->setEnabled(true);
}

void PasswordInputDialog::passwordUpdateSuccess(QString favId)
{
    // Runs before the id check, so it also happens when the client reports on another favorite.
    m_requests.releaseAnswered();
    if (favId != m_favoriteId)
        return;
    // Ends the dialog with the Accepted result, which a caller can tell from the Rejected one of
    // Cancel.
    accept();
}
