/*
 * Builds the account creation page: a left column with title, input rows, country, agreement and
 * result text, and a right column with a picture and the two buttons. Small helpers produce the
 * parts that repeat, namely error labels, line edits and the rows that join them. setupAccountPage
 * puts the pieces together from the inside out and adds the finished page to stackedWidget, which
 * must exist by then. Nothing is validated or connected here; the widgets are only created and
 * stored in members for other code to use.
 */
#include "gui/mainwindow/syncmanagerform.h"

#include "gui/mainwindow/syncmanagerform_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

using namespace FormParts;

namespace Ui {

namespace {

// Clearing the background matters because the page's own style sheet paints its children white.
const char* const errorStyle =
    "QLabel { color: red; font-size: 10px;margin-left: 2px;background:none; }";
const char* const buttonStyle =
    "QPushButton {border-radius:4px;padding:3px 15px 4px 15px; margin: 0 7px 4px 0;}";

// The label starts without text. Its minimum of 170 pixels is a width only, so the height still
// depends on the content.
QLabel* errorLabel(QWidget* page, const char* name)
{
    QLabel* label = make<QLabel>(page, name);
    label->setMinimumWidth(170);
    label->setStyleSheet(QLatin1String(errorStyle));
    return label;
}

// The caller stores the result in a member; the page passed in is its parent. The password flag
// only masks what is shown, and text() still returns the typed characters.
QLineEdit* field(QWidget* page, const char* name, bool password = false)
{
    QLineEdit* edit = make<QLineEdit>(page, name);
    edit->setMinimumHeight(25);
    edit->setFont(tahoma(10));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// One row of the field column: an error label over its fields.
QHBoxLayout* fieldRow(const char* rowName, const char* columnName, const char* fieldsName,
                      QLabel* error, std::initializer_list<QWidget*> fields, int fieldSpacing = 6)
{
    // The layouts are created without a parent and nested as they are filled. The row that is
    // returned belongs to nobody until the caller adds it to a layout, so a result that is not
    // added would leak.
    QHBoxLayout* row = hbox(rowName, 6, -1, 0, 0, -1);
    QVBoxLayout* column = vbox(columnName, 0, -1, 0, 0, -1);
    column->addWidget(error);
    QHBoxLayout* fieldsLayout = hbox(fieldsName, fieldSpacing, -1, 0, -1, -1);
    // The order of the list is the order from left to right, so {txtCAFirstName, txtCALastName}
    // puts the first name at the left.
    for (QWidget* widget : fields)
        fieldsLayout->addWidget(widget);
    column->addLayout(fieldsLayout);
    row->addLayout(column);
    return row;
}

} // namespace

// Needs stackedWidget from setupFrame and has to run straight after setupLoginPage, so that this
// page lands on index 1. The widgets start as children of the page; Qt moves them to
// createAccountWidget or agreementArea when their layouts are joined to the layout of that widget.
void SyncManager::setupAccountPage()
{
    pageCreateAccount = make<QWidget>(nullptr, "pageCreateAccount");
    QWidget* page = pageCreateAccount;
    page->setMaximumWidth(635);
    page->setStyleSheet(QStringLiteral("background:white"));
    QVBoxLayout* verticalLayout_20 = vbox("verticalLayout_20", 0, 9, 0, 9, 0);
    page->setLayout(verticalLayout_20);
    QWidget* createAccountWidget = make<QWidget>(page, "createAccountWidget");
    verticalLayout_20->addWidget(createAccountWidget);
    QHBoxLayout* horizontalLayout_17 = hbox("horizontalLayout_17", 0, 0, 0, 0, 0);
    createAccountWidget->setLayout(horizontalLayout_17);

    // Left column: title, explanation, fields, agreement and result.
    QVBoxLayout* verticalLayout_23 = vbox("verticalLayout_23", 0, -1, -1, 0, -1);
    lblSignUp = make<QLabel>(page, "lblSignUp");
    // The title is disabled, yet it is not greyed out, because the colour in its style sheet has
    // no state condition and so applies to disabled labels too.
    lblSignUp->setEnabled(false);
    lblSignUp->setMaximumHeight(30);
    lblSignUp->setFont(tahoma(11, QFont::Bold));
    lblSignUp->setStyleSheet(QStringLiteral("QLabel { color: #517cba; }"));
    verticalLayout_23->addWidget(lblSignUp);
    lblSignUpInfomative = make<QLabel>(page, "lblSignUpInfomative");
    lblSignUpInfomative->setMaximumHeight(25);
    lblSignUpInfomative->setFont(tahoma(8));
    verticalLayout_23->addWidget(lblSignUpInfomative);

    QHBoxLayout* horizontalLayout_21 = hbox("horizontalLayout_21", 6, -1, 0, 50, -1);
    // Collects the input rows from top to bottom, 2 pixels apart. The tab order follows the order
    // in which the widgets are created, unless it is set elsewhere, so a new field is best created
    // at its place in the sequence.
    QVBoxLayout* verticalLayout_24 = vbox("verticalLayout_24", 2, 0, 0, 0, 0);
    // Both name fields share this one error label, so a message about either of them appears above
    // the pair.
    lblCAFullNameError = errorLabel(page, "lblCAFullNameError");
    txtCAFirstName = field(page, "txtCAFirstName");
    txtCALastName = field(page, "txtCALastName");
    txtCALastName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalLayout_24->addLayout(fieldRow("horizontalLayout_301", "verticalLayout_240", "horizontalLayout_410",
                                          lblCAFullNameError, {txtCAFirstName, txtCALastName}));
    lblCAUsernameError = errorLabel(page, "lblCAUsernameError");
    txtCAUsername = field(page, "txtCAUsername");
    txtCAUsername->setMinimumWidth(210);
    verticalLayout_24->addLayout(fieldRow("horizontalLayout_18", "verticalLayout_241", "horizontalLayout_401",
                                          lblCAUsernameError, {txtCAUsername}));
    lblCAPasswordError = errorLabel(page, "lblCAPasswordError");
    txtCAPassword = field(page, "txtCAPassword", true);
    verticalLayout_24->addLayout(fieldRow("horizontalLayout_302", "verticalLayout_242", "horizontalLayout_404",
                                          lblCAPasswordError, {txtCAPassword}));
    // The repeated password has an error label of its own, so a mismatch can be reported apart
    // from a problem with the password itself.
    lblCAPasswordRepeatError = errorLabel(page, "lblCAPasswordRepeatError");
    txtCARepeatPassword = field(page, "txtCARepeatPassword", true);
    verticalLayout_24->addLayout(fieldRow("horizontalLayout_210", "verticalLayout_22", "horizontalLayout_406",
                                          lblCAPasswordRepeatError, {txtCARepeatPassword}));
    // This row passes a field spacing of 0 instead of the default 6. With a single field there is
    // no gap to fill, so it would show only if a second field joined the row.
    lblCAEmailError = errorLabel(page, "lblCAEmailError");
    txtCAEmail = field(page, "txtCAEmail");
    verticalLayout_24->addLayout(fieldRow("horizontalLayout_304", "verticalLayout_243", "horizontalLayout_409",
                                          lblCAEmailError, {txtCAEmail}, 0));

    QHBoxLayout* horizontalLayout_19 = hbox("horizontalLayout_19", 6, -1, 0, -1, -1);
    // Takes up the free width, so the caption and the country box sit at the right end of the row.
    horizontalLayout_19->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_12 = make<QLabel>(page, "label_12");
    label_12->setFont(tahoma());
    label_12->setStyleSheet(QStringLiteral("QLabel { background:none; color: #666; }"));
    horizontalLayout_19->addWidget(label_12);
    // The box is created empty; its entries have to be added before a country can be chosen.
    cmbCACountry = make<QComboBox>(page, "cmbCACountry");
    cmbCACountry->setMaximumWidth(160);
    cmbCACountry->setFont(tahoma(9));
    cmbCACountry->setStyleSheet(QStringLiteral(
        "QComboBox { border: 1px solid #bbb; background-color: #fff; padding: 3px; width: 140px; line-height: 15px;}"));
    horizontalLayout_19->addWidget(cmbCACountry);
    QVBoxLayout* verticalLayout_250 = vbox("verticalLayout_250", 6, -1, 0, 0, -1);
    // The layouts close from the inside out: the country row goes through two wrappers into
    // verticalLayout_24, under the input rows, and that column then joins the left side.
    verticalLayout_250->addLayout(horizontalLayout_19);
    QHBoxLayout* horizontalLayout_300 = hbox("horizontalLayout_300", 6, -1, 0, 0, -1);
    horizontalLayout_300->addLayout(verticalLayout_250);
    verticalLayout_24->addLayout(horizontalLayout_300);
    horizontalLayout_21->addLayout(verticalLayout_24);
    verticalLayout_23->addLayout(horizontalLayout_21);

    // The object name is "widget", unlike the variable, so a search by name or a style rule has to
    // use "widget".
    QWidget* agreementArea = make<QWidget>(page, "widget");
    QHBoxLayout* horizontalLayout_303 = hbox("horizontalLayout_303", 6, 0, 5, 1, 0);
    agreementArea->setLayout(horizontalLayout_303);
    QVBoxLayout* verticalLayout_244 = vbox("verticalLayout_244", 6, 0, -1, 50, -1);
    QHBoxLayout* horizontalLayout_405 = hbox("horizontalLayout_405", 6, -1, 0, -1, 0);
    // Box and text are separate widgets, the box without a caption of its own here. A click on the
    // plain label beside it does not toggle the box by itself.
    chbCAAcceptAgreement = make<QCheckBox>(page, "chbCAAcceptAgreement");
    chbCAAcceptAgreement->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chbCAAcceptAgreement->setFont(tahoma(9));
    chbCAAcceptAgreement->setStyleSheet(QStringLiteral("QWidget { border: none; }"));
    horizontalLayout_405->addWidget(chbCAAcceptAgreement);
    horizontalLayout_405->addItem(spacer(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    lblCAAcceptAgreement = make<QLabel>(page, "lblCAAcceptAgreement");
    lblCAAcceptAgreement->setFont(tahoma(9));
    lblCAAcceptAgreement->setStyleSheet(QStringLiteral("QWidget { border: none; background:none;}"));
    horizontalLayout_405->addWidget(lblCAAcceptAgreement);
    verticalLayout_244->addLayout(horizontalLayout_405);
    QHBoxLayout* horizontalLayout_22 = hbox("horizontalLayout_22", 10, -1, 5, -1, 5);
    // This spacer and its twin after the label share the free width equally, which keeps the text
    // centred whatever its length.
    horizontalLayout_22->addItem(spacer(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lblCreateAccountText = make<QLabel>(page, "lblCreateAccountText");
    lblCreateAccountText->setStyleSheet(QStringLiteral("QLabel {border: none;}"));
    horizontalLayout_22->addWidget(lblCreateAccountText);
    horizontalLayout_22->addItem(spacer(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_244->addLayout(horizontalLayout_22);
    horizontalLayout_303->addLayout(verticalLayout_244);
    verticalLayout_23->addWidget(agreementArea);
    horizontalLayout_17->addLayout(verticalLayout_23);

    // Right column: the picture, then the buttons pushed to the right.
    QVBoxLayout* verticalLayout_29 = vbox("verticalLayout_29", 6, 0, -1, 0, 7);
    // One of two expanding spacers around the picture; they centre it in the height that the
    // button row leaves over.
    verticalLayout_29->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label_11 = make<QLabel>(page, "label_11");
    label_11->setMaximumSize(271, 217);
    label_11->setPixmap(QPixmap(QStringLiteral(":/resources/Connectivity.png")));
    // The picture is stretched to the label's size, at most 271 by 217, without keeping its
    // proportions. A replacement with another aspect ratio would look distorted.
    label_11->setScaledContents(true);
    verticalLayout_29->addWidget(label_11);
    verticalLayout_29->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QHBoxLayout* buttons = hbox("horizontalLayout", 9, -1, -1, 0, -1);
    buttons->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCreateAccountNow = make<QPushButton>(page, "btnCreateAccountNow");
    btnCreateAccountNow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    btnCreateAccountNow->setFont(tahoma());
    // The right margin of 7 pixels in this style adds to the layout spacing and the fixed spacer
    // of 10, so the gap between the two buttons is larger than the layout alone suggests.
    btnCreateAccountNow->setStyleSheet(QLatin1String(buttonStyle));
    buttons->addWidget(btnCreateAccountNow);
    buttons->addItem(spacer(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    btnBackToLogin = make<QPushButton>(page, "btnBackToLogin");
    btnBackToLogin->setStyleSheet(QLatin1String(buttonStyle));
    buttons->addWidget(btnBackToLogin);
    verticalLayout_29->addLayout(buttons);
    horizontalLayout_17->addLayout(verticalLayout_29);

    // Hands the page over to the stack, which owns it from here on. It is the second page added,
    // and setupUi selects it by index 1 as the starting page.
    stackedWidget->addWidget(page);
}

} // namespace Ui
