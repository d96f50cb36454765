/*
 * Builds a small question window: a heading over a message, an optional check box, a picture
 * button, and OK and Cancel. The form class creates the widgets with default texts, and the
 * constructor then puts the caller's heading, message and name over them and wires the two
 * buttons. OK ends in accept() and Cancel in close(). The tick is not copied anywhere:
 * syncChecked() reads it from the check box itself, so the caller must ask before the dialog is
 * destroyed.
 */
#include "gui/dialogs/remotedialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ui {

// Holds bare pointers that have no value until setupUi() has run. The widgets are created as
// children of the dialog, which deletes them, so deleting this object frees only the pointers.
class RemoteDialog
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_3;
    QVBoxLayout* verticalLayout_2;
    QLabel* productNameLabel;
    QLabel* label;
    QCheckBox* chbSync;
    QToolButton* folderLinkBtn;
    QHBoxLayout* horizontalLayout;
    QPushButton* okButton;
    QPushButton* btnCancel;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("RemoteDialog"));
        dialog->resize(385, 173);
        dialog->setLayoutDirection(Qt::LeftToRight);
        dialog->setAutoFillBackground(false);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: white;}"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        // A margin of -1 leaves that side to the style's default; only the right margin is set, to
        // 11 pixels.
        verticalLayout->setContentsMargins(-1, -1, 11, -1);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(-1, 0, -1, -1);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        productNameLabel = new QLabel(dialog);
        productNameLabel->setObjectName(QStringLiteral("productNameLabel"));
        QFont bold(QStringLiteral("Tahoma"), 8);
        bold.setBold(true);
        productNameLabel->setFont(bold);
        productNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        productNameLabel->setWordWrap(true);
        verticalLayout_2->addWidget(productNameLabel);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label->setFont(QFont(QStringLiteral("Tahoma"), 9));
        label->setLayoutDirection(Qt::LeftToRight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(true);
        verticalLayout_2->addWidget(label);
        chbSync = new QCheckBox(dialog);
        chbSync->setObjectName(QStringLiteral("chbSync"));
        chbSync->setFont(QFont(QStringLiteral("Tahoma"), 9));
        chbSync->setLayoutDirection(Qt::LeftToRight);
        // Ticked from the start, so a caller that shows the box gets true unless the user clears
        // it.
        chbSync->setChecked(true);
        chbSync->setTristate(false);
        verticalLayout_2->addWidget(chbSync);
        horizontalLayout_3->addLayout(verticalLayout_2);
        folderLinkBtn = new QToolButton(dialog);
        folderLinkBtn->setObjectName(QStringLiteral("folderLinkBtn"));
        folderLinkBtn->setFixedSize(90, 90);
        QFont lucida(QStringLiteral("Lucida Sans Unicode"), 8);
        lucida.setBold(true);
        folderLinkBtn->setFont(lucida);
        folderLinkBtn->setCursor(Qt::PointingHandCursor);
        folderLinkBtn->setLayoutDirection(Qt::LeftToRight);
        folderLinkBtn->setStyleSheet(QStringLiteral(
            "QToolButton {border: 1px solid transparent; border-radius: 10px; border-color: white;}"));
        folderLinkBtn->setIcon(
            QIcon(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_photos128.png")));
        folderLinkBtn->setIconSize(QSize(90, 90));
        folderLinkBtn->setPopupMode(QToolButton::DelayedPopup);
        folderLinkBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        horizontalLayout_3->addWidget(folderLinkBtn);
        verticalLayout->addLayout(horizontalLayout_3);
        verticalLayout->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Has no height and only holds the column 365 pixels wide. The constructor ties the window
        // to the layout's size hint, so this spacer, not the resize() above, keeps the window from
        // becoming narrower.
        verticalLayout->addItem(new QSpacerItem(365, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Takes up the spare width, which pushes both buttons to the right edge.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(dialog);
        okButton->setObjectName(QStringLiteral("okButton"));
        okButton->setFont(QFont(QStringLiteral("Tahoma")));
        okButton->setFlat(true);
        horizontalLayout->addWidget(okButton);
        horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnCancel = new QPushButton(dialog);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        btnCancel->setFlat(true);
        horizontalLayout->addWidget(btnCancel);
        verticalLayout->addLayout(horizontalLayout);
        productNameLabel->setText(QStringLiteral("product name"));
        retranslateUi(dialog);
        // Connects slots named on_<objectName>_<signal>, here on_folderLinkBtn_clicked(). It finds
        // children by object name, so it must come after the names are set, and renaming either
        // the button or the slot breaks the link without a compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    // The window title and the message set here are only defaults that the constructor replaces.
    // Calling this again later would put them back over the caller's texts; only the check box and
    // button texts stay as set here.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("RemoteDialog", "About Quorvel Sync"));
        label->setText(QCoreApplication::translate("RemoteDialog",
                                                   "If you need help, it is available online at:"));
        chbSync->setText(QCoreApplication::translate("RemoteDialog",
                                                     "Make the pictures folder bidirectional."));
        okButton->setText(QCoreApplication::translate("RemoteDialog", "OK"));
        btnCancel->setText(QCoreApplication::translate("RemoteDialog", "Cancel"));
    }
};

} // namespace Ui

RemoteDialog::RemoteDialog(const void* context, const QString& message, const QString& heading,
                           const QString& text, bool flag, const QString& name,
                           bool showCheckBox, QWidget* parent)
    : QDialog(parent), ui(new Ui::RemoteDialog)
{
    Q_UNUSED(context)
    Q_UNUSED(text)
    Q_UNUSED(flag)
    ui->setupUi(this);
    DialogSupport::showAsPlainText({ui->productNameLabel, ui->label});
    const QString lucida = QStringLiteral("Lucida Sans Unicode");
    DialogSupport::setPixelFont({ui->label, ui->chbSync}, 10, -1, false, lucida);
    DialogSupport::setPixelFont({ui->productNameLabel}, 11, QFont::Bold, false, lucida);
    if (!showCheckBox)
        ui->chbSync->hide();
    ui->productNameLabel->setText(heading);
    ui->label->setText(message);
    // With the name "Photos" the title reads "Sync Photos".
    setWindowTitle(tr("Sync %1").arg(name));
    UiUtility::setButtonStyle(ui->okButton, 15);
    UiUtility::setButtonStyle(ui->btnCancel, 15);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Closing a visible QDialog goes through its close event, which calls reject(), so a caller
    // waiting in exec() gets Rejected, just as with the title bar's close button.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
    // The window follows the layout's size hint and cannot be resized by the user, so it fits a
    // long wrapped message as well as a layout without the check box.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

RemoteDialog::~RemoteDialog()
{
    delete ui;
}

bool RemoteDialog::syncChecked() const
{
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would be false for a
    // shown box too once the dialog has closed. Without this test a dialog opened without the box
    // would answer true, because the box starts ticked.
    return !ui->chbSync->isHidden() && ui->chbSync->isChecked();
}

void RemoteDialog::on_folderLinkBtn_clicked()
{
    // The picture only illustrates the question.
}
