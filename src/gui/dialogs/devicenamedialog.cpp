/*
 * Asks for a device name in a small fixed-width window and hands it to the user record. The
 * constructor builds the widgets, then wires the Ok button and the Return key in the name field to
 * the same check, onOk(). A name that is too short leaves the dialog open with a red message
 * beside the field; a long enough one is stored in the user and closes the dialog as accepted. The
 * setters only change what is displayed, so the user record changes nowhere but in onOk().
 */
#include "gui/dialogs/devicenamedialog.h"

#include "records/user/user.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Holds plain pointers to the widgets and layouts. The dialog owns the widgets through Qt's parent
// relation, so deleting this object frees none of them.
class DeviceNameDialog
{
public:
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    QLabel* label_2;
    QLabel* lblDeviceDialog;
    QHBoxLayout* horizontalLayout;
    QLabel* label_3;
    QLineEdit* txtDeviceName;
    // Empty until onOk() turns a name down.
    QLabel* lblError;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* btnCancel;
    QPushButton* btnOk;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("DeviceNameDialog"));
        dialog->resize(450, 159);
        // The width is pinned at 450 and the height can vary by only 9 pixels, so a text given to
        // setInformationText() has to fit this space.
        dialog->setMinimumSize(450, 150);
        dialog->setMaximumSize(450, 159);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QFont tahoma(QStringLiteral("Tahoma"));
        dialog->setFont(tahoma);
        dialog->setStyleSheet(QStringLiteral("background-color: #fff;"));
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // This spacer and its twin at the end share the spare height, which keeps the contents
        // vertically centred.
        verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        // A margin of -1 leaves that side unset, so Qt's default applies to it.
        verticalLayout->setContentsMargins(25, 5, 25, -1);
        label_2 = new QLabel(dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        QFont heading(QStringLiteral("Tahoma"), 12);
        heading.setBold(true);
        label_2->setFont(heading);
        label_2->setLayoutDirection(Qt::LeftToRight);
        label_2->setStyleSheet(QStringLiteral("QLabel { color: #517cba; }"));
        label_2->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label_2);
        lblDeviceDialog = new QLabel(dialog);
        lblDeviceDialog->setObjectName(QStringLiteral("lblDeviceDialog"));
        lblDeviceDialog->setFont(tahoma);
        lblDeviceDialog->setLineWidth(0);
        lblDeviceDialog->setTextFormat(Qt::AutoText);
        // Longer texts wrap: of the 450 pixels, at most 400 remain after the 25 on each side.
        lblDeviceDialog->setWordWrap(true);
        verticalLayout->addWidget(lblDeviceDialog);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(-1, 0, -1, -1);
        label_3 = new QLabel(dialog);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setFont(tahoma);
        label_3->setFrameShape(QFrame::NoFrame);
        horizontalLayout->addWidget(label_3);
        txtDeviceName = new QLineEdit(dialog);
        txtDeviceName->setObjectName(QStringLiteral("txtDeviceName"));
        txtDeviceName->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        txtDeviceName->setMinimumWidth(140);
        txtDeviceName->setFont(tahoma);
        horizontalLayout->addWidget(txtDeviceName);
        lblError = new QLabel(dialog);
        lblError->setObjectName(QStringLiteral("lblError"));
        lblError->setStyleSheet(QStringLiteral("QLabel { color: red;  font-size: 10px;}"));
        horizontalLayout->addWidget(lblError);
        // Takes up the spare width of the row and gives it back when the error label gets a text.
        horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);
        verticalLayout_2->addLayout(verticalLayout);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(25, 0, 25, 15);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnCancel = new QPushButton(dialog);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        horizontalLayout_2->addWidget(btnCancel);
        btnOk = new QPushButton(dialog);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        horizontalLayout_2->addWidget(btnOk);
        verticalLayout_2->addLayout(horizontalLayout_2);
        verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Comes after the widgets are created, because it writes to several of them.
        retranslateUi(dialog);
        // onOk does not follow the on_object_signal naming this call looks for, so the constructor
        // connects the buttons itself.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Running this again would clear a shown error and put the default text back over one set
    // through setInformationText().
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DeviceNameDialog", "Dialog"));
        label_2->setText(QCoreApplication::translate("DeviceNameDialog", "Set a Device Name"));
        lblDeviceDialog->setText(QCoreApplication::translate(
            "DeviceNameDialog", "Please name this computer, this will make it possible to "
                                "distinguish all synced devices."));
        label_3->setText(QCoreApplication::translate("DeviceNameDialog", "Device name: "));
        lblError->setText(QString());
        btnCancel->setText(QCoreApplication::translate("DeviceNameDialog", "Cancel"));
        btnOk->setText(QCoreApplication::translate("DeviceNameDialog", "Set Device Name"));
    }
};

} // namespace Ui

// The user is not owned; it must not be null and must still exist whenever onOk() accepts a name.
DeviceNameDialog::DeviceNameDialog(User* user, bool showCancel, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen), ui(new Ui::DeviceNameDialog), m_user(user)
{
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, &DeviceNameDialog::onOk);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->lblDeviceDialog->setText(tr("Please name this computer, this will make it possible to "
                                    "distinguish all synced devices."));
    // Qt remembers this focus request and applies it once the window is shown and active.
    ui->txtDeviceName->setFocus();
    ui->txtDeviceName->installEventFilter(this);
    // Without the button, Escape still rejects a QDialog, so a caller that hides Cancel has to
    // handle rejection too.
    ui->btnCancel->setVisible(showCancel);
    setWindowTitle(QStringLiteral("Quorvel Device Name Dialog"));
    for (QPushButton* button : {ui->btnOk, ui->btnCancel}) {
        // Goes before the append below, which reads back the style sheet as this call leaves it.
        // Between equal selectors the later rule wins, so the appended blue and padding prevail.
        UiUtility::setButtonStyle(button, 10);
        // The button picture is 53 pixels wide; a longer caption goes on
        // the same blue instead of white on white.
        button->setStyleSheet(button->styleSheet()
                              + QStringLiteral("QPushButton {background-color:#3f78c8;border-radius:3px;"
                                               "padding:0px 10px;}"));
    }
    // Replaces the style sheet from setupUi() instead of adding to it. That one had no selector
    // and reached the child widgets as well; this one applies to the dialog alone.
    setStyleSheet(QStringLiteral(
        "QDialog { border: 1px solid #2f4d7d;border-radius: 5px;background: #fff; }"));
}

DeviceNameDialog::~DeviceNameDialog()
{
    delete ui;
}

// Reads the field, not the user record, so after a rejection it still returns whatever was typed.
QString DeviceNameDialog::deviceName() const
{
    return ui->txtDeviceName->text();
}

// Only fills the field: the length is not checked here and the user record stays as it is.
void DeviceNameDialog::setDeviceName(const QString& name)
{
    ui->txtDeviceName->setText(name);
}

void DeviceNameDialog::setInformationText(const QString& text)
{
    ui->lblDeviceDialog->setText(text);
}

void DeviceNameDialog::onOk()
{
    // The name is taken as typed: blanks are characters of it like any other.
    const QString name = ui->txtDeviceName->text();
    // The length test alone covers the empty name; the separate test picks the message. An empty
    // field gives the first message, "Anna" with 4 characters the second, and "PC-01" with 5
    // passes. size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (name.isEmpty() || name.size() < 5) {
        ui->lblError->setText(name.isEmpty() ? tr("Required field!") : tr("At least 5 characters"));
        ui->txtDeviceName->setFocus();
        return;
    }
    // Stored before accept(), so the new name is in place when the caller's exec() returns.
    m_user->setDeviceName(name);
    accept();
}

// The filter is installed on the name field alone, so the watched object needs no check.
bool DeviceNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast is valid only for key events.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
        onOk();
    return QDialog::eventFilter(watched, event);
}
