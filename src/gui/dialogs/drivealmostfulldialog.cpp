/*
 * Shows a small notice with a title, a message, a link and one OK button; all texts but the
 * button's come from the caller. The constructor builds the widgets at fixed positions, fills in
 * the texts and adds the link under the message. Only then does it call fitToMessage(), which
 * needs the finished texts to work out the final height. OK closes the box as accepted.
 */
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/widgets/linkopener.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Ui {

// The dialog itself has no layout; only verticalLayoutWidget arranges its children. A change of
// that area's height therefore moves nothing else, and fitToMessage() has to shift the button
// itself.
class DriveAlmostFullDialog
{
public:
    QWidget* verticalLayoutWidget;
    QVBoxLayout* verticalLayout;
    QLabel* label;
    QPushButton* btnOK;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("DriveAlmostFullDialog"));
        dialog->resize(320, 172);
        dialog->setFont(QFont(QStringLiteral("Tahoma")));
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        dialog->setToolTip(QString());
        dialog->setAccessibleDescription(QString());
        dialog->setStyleSheet(QStringLiteral(
            "QDialog {background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
            "stop:0 rgba(255, 255, 255, 255), stop:1 rgba(255, 255, 255, 255));}"));
        verticalLayoutWidget = new QWidget(dialog);
        verticalLayoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
        verticalLayoutWidget->setGeometry(QRect(20, 20, 281, 111));
        verticalLayout = new QVBoxLayout(verticalLayoutWidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(verticalLayoutWidget);
        label->setObjectName(QStringLiteral("label"));
        label->setAccessibleDescription(QString());
        label->setText(QStringLiteral("TextLabel"));
        verticalLayout->addWidget(label);
        btnOK = new QPushButton(dialog);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        btnOK->setGeometry(QRect(120, 140, 75, 23));
        btnOK->setAccessibleDescription(QString());
        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog*)
    {
        btnOK->setText(QCoreApplication::translate("DriveAlmostFullDialog", "OK"));
    }
};

} // namespace Ui

DriveAlmostFullDialog::DriveAlmostFullDialog(QWidget* parent, const QString& title,
                                             const QString& message, const QString& link)
    : QDialog(parent), ui(new Ui::DriveAlmostFullDialog)
{
    ui->setupUi(this);
    DialogSupport::showAsPlainText({ui->label});
    ui->btnOK->setDefault(true);
    setWindowTitle(title);
    // The message names the folder and the sizes: wrapped, so that none of
    // it is cut off at the fixed width.
    ui->label->setWordWrap(true);
    ui->label->setText(message);
    auto* linkLabel = new QLabel(link, ui->verticalLayoutWidget);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    // Unlike the message, the link is read as markup, so the caller has to pass rich text.
    linkLabel->setTextFormat(Qt::RichText);
    linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LinkOpener::openLinksOf(linkLabel);
    UiUtility::setButtonStyle(ui->btnOK, 15);
    // connectSlotsByName() looks for names such as on_btnOK_clicked, which okClicked does not
    // match, so it is connected by hand.
    connect(ui->btnOK, &QPushButton::clicked, this, &DriveAlmostFullDialog::okClicked);
    ui->verticalLayout->addWidget(linkLabel);
    fitToMessage();
}

void DriveAlmostFullDialog::fitToMessage()
{
    // The message carries the free and the required space: the text area
    // grows to show all of it (never below its designed size), and the
    // button and the dialog move down with it.
    QWidget* area = ui->verticalLayoutWidget;
    // With word wrap the needed height depends on the width, so it is asked for at the area's
    // fixed width.
    const int height = qMax(area->height(), ui->verticalLayout->totalHeightForWidth(area->width()));
    // bottom() is the last row inside the area: 20 + 111 - 1 = 130, so a button at 140 gives a gap
    // of 10. An area grown to 150 rows ends at 169, and the button moves to 179.
    const int gap = ui->btnOK->y() - area->geometry().bottom();
    area->resize(area->width(), height);
    ui->btnOK->move(ui->btnOK->x(), area->geometry().bottom() + gap);
    resize(width(), ui->btnOK->geometry().bottom() + gap);
}

DriveAlmostFullDialog::~DriveAlmostFullDialog()
{
    // The struct holds bare pointers; the widgets are children of the dialog and are destroyed
    // with it.
    delete ui;
}

void DriveAlmostFullDialog::okClicked()
{
    accept();
}
