/*
 * Builds a small fixed-size dialog that shows the program's version, a short text and a link to
 * the online help. The Ui class creates the widgets and gives them first texts; the constructor
 * then replaces those that depend on the mode, so setupUi has to run before anything else touches
 * the widgets. One window serves three cases: a notice after an update, a message with the
 * caller's own heading and title, and the plain about box. Product name and version come from
 * QCoreApplication and must be set there before the dialog is created.
 */
#include "gui/dialogs/helpdialog.h"
#include "gui/widgets/linkopener.h"

#include "gui/dialogs/dialogsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

namespace Ui {

// Holds plain pointers to the widgets and layouts. The widgets are children of the dialog, which
// deletes them, so this object can be deleted on its own without freeing them.
class HelpDialog
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_2;
    QVBoxLayout* verticalLayout_2;
    QLabel* productNameLabel;
    QLabel* versionLabel;
    QLabel* folderLabel;
    QLabel* helpLabel;
    QLabel* label;
    QLabel* linkLabel;
    QHBoxLayout* horizontalLayout;
    QPushButton* okButton;

    void setupUi(QDialog* dialog)
    {
        // An object name already given to the dialog is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("HelpDialog"));
        dialog->resize(391, 189);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: white;}"));
        const QFont tahoma(QStringLiteral("Tahoma"));
        QFont tahomaBold(QStringLiteral("Tahoma"), 9);
        tahomaBold.setBold(true);

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // A margin of -1 leaves that side to the style's default; only the right side is fixed, at
        // 11 pixels.
        verticalLayout->setContentsMargins(-1, -1, 11, -1);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(-1, -1, 10, -1);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        productNameLabel = new QLabel(dialog);
        productNameLabel->setObjectName(QStringLiteral("productNameLabel"));
        productNameLabel->setFont(tahomaBold);
        verticalLayout_2->addWidget(productNameLabel);
        versionLabel = new QLabel(dialog);
        versionLabel->setObjectName(QStringLiteral("versionLabel"));
        versionLabel->setFont(tahoma);
        verticalLayout_2->addWidget(versionLabel);
        horizontalLayout_2->addLayout(verticalLayout_2);
        folderLabel = new QLabel(dialog);
        folderLabel->setObjectName(QStringLiteral("folderLabel"));
        // Together the two limits make the label exactly 48 pixels high and at most 48 wide.
        folderLabel->setMinimumSize(0, 48);
        folderLabel->setMaximumSize(48, 48);
        horizontalLayout_2->addWidget(folderLabel);
        verticalLayout->addLayout(horizontalLayout_2);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        helpLabel = new QLabel(dialog);
        helpLabel->setObjectName(QStringLiteral("helpLabel"));
        helpLabel->setFont(tahoma);
        helpLabel->setWordWrap(true);
        verticalLayout->addWidget(helpLabel);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(tahoma);
        verticalLayout->addWidget(label);
        linkLabel = new QLabel(dialog);
        linkLabel->setObjectName(QStringLiteral("linkLabel"));
        linkLabel->setFont(tahoma);
        LinkOpener::openLinksOf(linkLabel);
        linkLabel->setTextFormat(Qt::RichText);
        verticalLayout->addWidget(linkLabel);
        verticalLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // This spacer has no height; its fixed width of 365 keeps the dialog from becoming
        // narrower when the texts are short.
        verticalLayout->addItem(new QSpacerItem(365, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(dialog);
        okButton->setObjectName(QStringLiteral("okButton"));
        okButton->setFlat(true);
        okButton->setFont(tahoma);
        horizontalLayout->addWidget(okButton);
        verticalLayout->addLayout(horizontalLayout);

        // These three texts are only placeholders: the constructor replaces each of them in every
        // mode.
        productNameLabel->setText(QStringLiteral("product name"));
        versionLabel->setText(QStringLiteral("Version 1.0.0"));
        folderLabel->setText(QStringLiteral("FOLDER"));
        const QString help = DialogSupport::webSitePage(QStringLiteral("sync/help/"));
        // The visible text is the address without its last character, while the href keeps it
        // whole. Both are escaped, so a character such as an ampersand cannot break the markup.
        QString shown = help;
        shown.chop(1);
        linkLabel->setText(QStringLiteral("<p><a href=\"") + help.toHtmlEscaped()
                           + QStringLiteral("\"><span style=\"text-decoration: underline; "
                                            "color:#0000ff;\">")
                           + shown.toHtmlEscaped() + QStringLiteral("</span></a></p>"));
        retranslateUi(dialog);
        // Matches slots to widgets by object name, so it has to follow the setObjectName calls
        // above.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Sets the texts of the plain about box. setupUi calls this before the constructor picks its
    // case, so on creation the constructor's texts replace these where it sets its own.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("HelpDialog", "About Quorvel Sync"));
        helpLabel->setText(QCoreApplication::translate(
            "HelpDialog", "Quorvel Sync is the local application of the Quorvel service. It keeps "
                          "local files on your computers synced with Quorvel."));
        label->setText(QCoreApplication::translate("HelpDialog",
                                                   "If you need help, it is available online at:"));
        linkLabel->setToolTip(QCoreApplication::translate("HelpDialog",
                                                          "Open the Quorvel Sync help pages"));
        okButton->setText(QCoreApplication::translate("HelpDialog", "OK"));
    }
};

} // namespace Ui

// Any mode other than AboutMode gives the update notice and ignores text, heading and title. In
// AboutMode a non-empty text selects the caller's message, and an empty one the about box, where
// heading and title are not used either.
HelpDialog::HelpDialog(int mode, const QString& text, const QString& heading,
                       const QString& title, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(new Ui::HelpDialog)
{
    ui->setupUi(this);
    DialogSupport::setPixelFont({ui->helpLabel, ui->label, ui->versionLabel, ui->linkLabel}, 11);
    DialogSupport::setPixelFont({ui->productNameLabel}, 13, QFont::Bold);

    // The placeholder text is cleared so that only the background picture shows.
    ui->folderLabel->setText(QString());
    ui->folderLabel->setStyleSheet(QStringLiteral(
        "background-image: url(:/quorvel/resources/Icons for Quorvel/folder_quorvel_48.png)"));

    const QString organisation = QCoreApplication::organizationName();
    const QString version = QCoreApplication::applicationVersion();
    ui->productNameLabel->setText(organisation);
    ui->versionLabel->setText(tr("Version") + QLatin1Char(' ') + version);

    // The version goes into the text and the organisation name into the heading: version 2.5.0
    // gives "Quorvel Sync successfully updated to version 2.5.0".
    if (mode != AboutMode) {
        ui->helpLabel->setText(tr("Quorvel Sync successfully updated to version %1").arg(version));
        ui->productNameLabel->setText(tr("%1 Sync updated successfully").arg(organisation));
        setWindowTitle(tr("Successful update"));
    } else if (!text.isEmpty()) {
        // A hidden label takes no room in the layout, so the heading stands alone above the
        // message.
        ui->versionLabel->hide();
        ui->helpLabel->setText(text);
        ui->productNameLabel->setText(heading);
        ui->label->setText(QStringLiteral("Click here to go to you folder"));
        setWindowTitle(title);
    } else {
        ui->helpLabel->setText(tr("Quorvel Sync is the local application of the Quorvel service. "
                                  "It keeps local files on your computers synced with Quorvel."));
        setWindowTitle(tr("About Quorvel Sync"));
    }

    UiUtility::setButtonStyle(ui->okButton, 15);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Ties the window to the layout's size hint, so it follows the length of the texts, cannot be
    // resized by the user and does not keep the size given in setupUi. layout() is null until
    // setupUi has created the outer layout.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

HelpDialog::~HelpDialog()
{
    // Frees only the holder of the pointers; the widgets go afterwards with the QDialog base.
    delete ui;
}

void HelpDialog::changeEvent(QEvent* event)
{
    // The base class handles each event first. Qt sends LanguageChange to widgets when a
    // translator is installed or removed.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
