/*
 * Builds three pages of the main form in code: one with back, next and skip buttons around an
 * empty frame, one with a computer name field, and one with a finish button. Each setup method
 * creates its page without a parent, fills it through nested box layouts and ends by adding it to
 * stackedWidget, which therefore has to exist before the call. The methods don't depend on one
 * another, but the order in which they run fixes the page indexes. Controls are kept in members of
 * SyncManager; labels get no text here and no signals are connected.
 */
#include "gui/mainwindow/syncmanagerform.h"

#include "gui/mainwindow/syncmanagerform_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace FormParts;

namespace Ui {

namespace {

// A "Did you know?" area at the foot of a first-run page.
QWidget* hintArea(QWidget* page, const char* name, const char* layoutName, QLabel** title,
                  const char* titleName, QLabel** text, const char* textName)
{
    // The area is a child of the page but not yet part of a layout: the caller has to add the
    // returned widget. Both labels come back through the pointer arguments, which are written
    // unchecked and so must not be null. Equal minimum and maximum heights fix the area at 113 px;
    // less margins of 11 above and below and the spacing of 6, the two labels share 85 px.
    QWidget* area = make<QWidget>(page, name);
    area->setMinimumHeight(113);
    area->setMaximumHeight(113);
    // The QWidget selector also matches the labels inside the area, so each label sets its own
    // transparent background; otherwise the gradient would start afresh behind each of them.
    area->setStyleSheet(QStringLiteral("QWidget {") + QLatin1String(hintGradient)
                        + QStringLiteral("}\n"));
    QVBoxLayout* layout = vbox(layoutName, 6, 11, 11, 11, 11);
    area->setLayout(layout);
    *title = make<QLabel>(area, titleName);
    (*title)->setFont(tahoma(14));
    (*title)->setStyleSheet(QStringLiteral("background:transparent;"));
    (*title)->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    // Bottom alignment for the title and top alignment for the text bring the two together around
    // the 6 px gap.
    layout->addWidget(*title);
    *text = make<QLabel>(area, textName);
    (*text)->setFont(tahoma(9));
    (*text)->setStyleSheet(QStringLiteral("background:transparent;"));
    (*text)->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(*text);
    return area;
}

// Makes a button without a caption. 32 x 32 is a lower limit, not a fixed size, and the caller
// still has to add the button to a layout.
QPushButton* roundButton(QWidget* page, const char* name)
{
    QPushButton* button = make<QPushButton>(page, name);
    button->setMinimumSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

void SyncManager::setupWizardPage()
{
    // The page has no owner until stackedWidget->addWidget at the end of the method takes it over.
    pageWizard = make<QWidget>(nullptr, "pageWizard");
    pageWizard->setMaximumWidth(635);
    // A rule without a selector also cascades to the children, so a child that needs another
    // background has to set one itself.
    pageWizard->setStyleSheet(QStringLiteral("background:white"));
    QVBoxLayout* verticalLayout_212 = vbox("verticalLayout_212", 0, -1, 9, -1, -1);
    pageWizard->setLayout(verticalLayout_212);

    // Expanding spacers on both sides take the spare width and centre the frame. With the page
    // capped at 635 px and the frame at least 550 px wide, no more than 85 px remain for the two
    // together.
    QHBoxLayout* horizontalLayout_33 = hbox("horizontalLayout_33", 6, -1, 0, -1, -1);
    horizontalLayout_33->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    wizardMiddleWidget = make<QWidget>(pageWizard, "wizardMiddleWidget");
    wizardMiddleWidget->setMinimumSize(550, 310);
    // The rule picks the frame by its object name, and the two must match. A plain QWidget
    // selector would draw the border around child widgets as well.
    wizardMiddleWidget->setStyleSheet(QStringLiteral(
        "QWidget#wizardMiddleWidget { border: 1px solid #2f4d7d; border-radius: 8px; }"));
    // The outer layout keeps 3 px between border and content. The inner one is a member and stays
    // empty here, so content can be put into it without touching that margin.
    QVBoxLayout* wizardMiddleLayout = vbox("wizardMiddleLayout", 6, 3, 3, 3, 3);
    wizardMiddleWidget->setLayout(wizardMiddleLayout);
    wizardMiddleWidgetLayout = vbox("wizardMiddleWidgetLayout", 0, 0, 0, 0, 0);
    wizardMiddleLayout->addLayout(wizardMiddleWidgetLayout);
    horizontalLayout_33->addWidget(wizardMiddleWidget);
    horizontalLayout_33->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_212->addLayout(horizontalLayout_33);

    // The fixed spacers hold the buttons 50 px off the edges of the row, while the two expanding
    // ones share the remaining width and keep the step label in the middle.
    QHBoxLayout* horizontalLayout_34 = hbox("horizontalLayout_34", 6, -1, 0, -1, -1);
    horizontalLayout_34->addItem(spacer(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    btnWizardBack = roundButton(pageWizard, "btnWizardBack");
    horizontalLayout_34->addWidget(btnWizardBack);
    horizontalLayout_34->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lblWizardSteps = make<QLabel>(pageWizard, "lblWizardSteps");
    lblWizardSteps->setFont(tahoma(11, QFont::Normal));
    lblWizardSteps->setStyleSheet(QStringLiteral("QLabel {color:#8d8d8d;}"));
    lblWizardSteps->setAlignment(Qt::AlignCenter);
    horizontalLayout_34->addWidget(lblWizardSteps);
    horizontalLayout_34->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnWizardNext = roundButton(pageWizard, "btnWizardNext");
    horizontalLayout_34->addWidget(btnWizardNext);
    horizontalLayout_34->addItem(spacer(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    verticalLayout_212->addLayout(horizontalLayout_34);
    // Takes the spare height, so the skip button stays at the foot of the page.
    verticalLayout_212->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QHBoxLayout* horizontalLayout_35 = hbox("horizontalLayout_35", 6, -1, 0, -1, -1);
    horizontalLayout_35->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnWizardSkip = make<QPushButton>(pageWizard, "btnWizardSkip");
    btnWizardSkip->setText(QStringLiteral("PushButton"));
    horizontalLayout_35->addWidget(btnWizardSkip);
    horizontalLayout_35->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_212->addLayout(horizontalLayout_35);

    stackedWidget->addWidget(pageWizard);
}

void SyncManager::setupNamePage()
{
    // From the top come a margin of 15 px, a spacer of at least 40 px, the entry row, a stretching
    // gap and the hint area. With the right panel fixed at 249 px and the hint area at 113 px, the
    // page needs at least 15 + 40 + 249 + 113 = 417 px of height.
    pageNameComputer = make<QWidget>(nullptr, "pageNameComputer");
    QWidget* page = pageNameComputer;
    page->setStyleSheet(QStringLiteral("background:white"));
    QHBoxLayout* horizontalLayout_6 = hbox("horizontalLayout_6", 6, 0, -1, 0, 0);
    page->setLayout(horizontalLayout_6);
    QVBoxLayout* verticalLayout_4 = vbox("verticalLayout_4", 0, 0, 15, -1, -1);
    horizontalLayout_6->addLayout(verticalLayout_4);
    verticalLayout_4->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Minimum));

    QHBoxLayout* horizontalLayout_4 = hbox("horizontalLayout_4", 6);
    QVBoxLayout* verticalLayout_9 = vbox("verticalLayout_9", 6, 10, -1, 20, -1);
    label_6 = make<QLabel>(page, "label_6");
    label_6->setFont(tahoma(14));
    // The margin of -5 px and the indent of 5 px add up to 0. Change them together, here and on
    // wizLabelNameDesc, or the text shifts against the other fields of the column.
    label_6->setStyleSheet(QStringLiteral("margin-left:-5px;"));
    label_6->setWordWrap(true);
    label_6->setIndent(5);
    verticalLayout_9->addWidget(label_6);
    verticalLayout_9->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    wizLabelNameDesc = make<QLabel>(page, "wizLabelNameDesc");
    wizLabelNameDesc->setFont(tahoma(10));
    wizLabelNameDesc->setStyleSheet(QStringLiteral("margin-left:-5px;"));
    wizLabelNameDesc->setWordWrap(true);
    wizLabelNameDesc->setIndent(5);
    verticalLayout_9->addWidget(wizLabelNameDesc);
    verticalLayout_9->addItem(spacer(20, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
    wizLabelCompName = make<QLabel>(page, "wizLabelCompName");
    wizLabelCompName->setFont(tahoma());
    wizLabelCompName->setIndent(0);
    verticalLayout_9->addWidget(wizLabelCompName);
    QHBoxLayout* horizontalLayout_8 = hbox("horizontalLayout_8", 6, -1, 0, -1, -1);
    txtComputerName = make<QLineEdit>(page, "txtComputerName");
    txtComputerName->setMinimumWidth(200);
    txtComputerName->setMaximumWidth(200);
    txtComputerName->setFont(tahoma());
    horizontalLayout_8->addWidget(txtComputerName);
    horizontalLayout_8->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_9->addLayout(horizontalLayout_8);
    lblcompNameError = make<QLabel>(page, "lblcompNameError");
    // Holds the row open while the label has no text, so a message of up to 20 px in height can
    // appear without pushing the buttons down.
    lblcompNameError->setMinimumHeight(20);
    verticalLayout_9->addWidget(lblcompNameError);
    // Expanding spacers at both ends centre the two buttons as a pair, and the fixed spacer
    // between them keeps them 40 px apart.
    QHBoxLayout* horizontalLayout_5 = hbox("horizontalLayout_5", 0, -1, 0, -1, -1);
    horizontalLayout_5->addItem(spacer(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCompNameCancel = make<QPushButton>(page, "btnCompNameCancel");
    btnCompNameCancel->setMinimumWidth(120);
    horizontalLayout_5->addWidget(btnCompNameCancel);
    horizontalLayout_5->addItem(spacer(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    btnPage2Next = make<QPushButton>(page, "btnPage2Next");
    btnPage2Next->setMinimumWidth(120);
    btnPage2Next->setMaximumWidth(120);
    btnPage2Next->setFont(tahoma());
    btnPage2Next->setText(QStringLiteral("Continue"));
    // Being the default matters only inside a QDialog, where Enter then presses this button.
    btnPage2Next->setDefault(true);
    btnPage2Next->setFlat(true);
    horizontalLayout_5->addWidget(btnPage2Next);
    horizontalLayout_5->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_9->addLayout(horizontalLayout_5);
    verticalLayout_9->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_4->addLayout(verticalLayout_9);
    horizontalLayout_4->addItem(spacer(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    rightcompNameWidget = make<QWidget>(page, "rightcompNameWidget");
    rightcompNameWidget->setMinimumSize(233, 249);
    rightcompNameWidget->setMaximumSize(233, 249);
    // This layout is empty and not kept in a member; it is reached through
    // rightcompNameWidget->layout(). Its bottom margin leaves 229 of the 249 px for content.
    rightcompNameWidget->setLayout(vbox("rightNameWidget", 6, -1, -1, 0, 20));
    horizontalLayout_4->addWidget(rightcompNameWidget);
    horizontalLayout_4->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    verticalLayout_4->addLayout(horizontalLayout_4);
    // 180 px is only the preferred height: the spacer can shrink to 0 or grow, which keeps the
    // hint area at the bottom.
    verticalLayout_4->addItem(spacer(20, 180, QSizePolicy::Minimum, QSizePolicy::Expanding));

    bottomWidget = hintArea(page, "bottomWidget", "verticalLayout_7", &label, "label", &label_2, "label_2");
    // setMaximumSize sets both directions, so the 113 from hintArea has to be repeated or the
    // height would no longer be fixed.
    bottomWidget->setMaximumSize(635, 113);
    // The labels keep their own sizes of 14 and 9 points, since a font set on a child wins over
    // its parent's.
    bottomWidget->setFont(tahoma());
    verticalLayout_4->addWidget(bottomWidget);

    stackedWidget->addWidget(page);
}

void SyncManager::setupFinishedPage()
{
    // The height adds up to at least 40 px of top margin, 249 px for the right panel and 113 px
    // for the hint area, 402 px in all.
    pageWizardFinished = make<QWidget>(nullptr, "pageWizardFinished");
    QWidget* page = pageWizardFinished;
    page->setStyleSheet(QStringLiteral("background:white"));
    QHBoxLayout* horizontalLayout_75 = hbox("horizontalLayout_75", 6, 0, 40, 0, 0);
    page->setLayout(horizontalLayout_75);
    QVBoxLayout* verticalLayout_11 = vbox("verticalLayout_11", 0, -1, -1, 0, -1);
    horizontalLayout_75->addLayout(verticalLayout_11);
    QHBoxLayout* horizontalLayout_9 = hbox("horizontalLayout_9", 6, -1, -1, 26, -1);
    // The widgets of this column are created with the page as parent, but verticalLayout_14
    // belongs to verticalWidget_21, so adding them moves them under that widget. Hiding or
    // disabling it therefore affects the whole column.
    QWidget* verticalWidget_21 = make<QWidget>(page, "verticalWidget_21");
    QVBoxLayout* verticalLayout_14 = vbox("verticalLayout_14", 6, 10, -1, 20, -1);
    verticalWidget_21->setLayout(verticalLayout_14);
    label_3 = make<QLabel>(page, "label_3");
    label_3->setFont(tahoma(14));
    verticalLayout_14->addWidget(label_3);
    label_8 = make<QLabel>(page, "label_8");
    label_8->setFont(tahoma(8));
    label_8->setWordWrap(true);
    verticalLayout_14->addWidget(label_8);
    verticalLayout_14->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    chbInactivateBlueFolder = make<QCheckBox>(page, "chbInactivateBlueFolder");
    chbInactivateBlueFolder->setFont(tahoma());
    verticalLayout_14->addWidget(chbInactivateBlueFolder);
    // Shares the spare height with the equal spacer after the button row, which leaves the button
    // midway between the check box and the bottom of the column.
    verticalLayout_14->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QHBoxLayout* horizontalLayout_11 = hbox("horizontalLayout_11", 6, -1, 0, -1, -1);
    // With the column's left margin of 10 px the button starts 90 px from the left edge; the
    // expanding spacer after it takes the rest.
    horizontalLayout_11->addItem(spacer(80, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    btnFinishWizard = make<QPushButton>(page, "btnFinishWizard");
    btnFinishWizard->setMinimumWidth(120);
    horizontalLayout_11->addWidget(btnFinishWizard);
    horizontalLayout_11->addItem(spacer(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_14->addLayout(horizontalLayout_11);
    verticalLayout_14->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_9->addWidget(verticalWidget_21);
    horizontalLayout_9->addItem(spacer(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    QVBoxLayout* verticalLayout_13 = vbox("verticalLayout_13", 6);
    // Unlike the panel on the name page this one has no maximum size and may grow. At its minimum
    // width of 268 px the right margin of 20 leaves 248 px for content.
    rightWizWidget = make<QWidget>(page, "rightWizWidget");
    rightWizWidget->setMinimumSize(268, 249);
    rightWizWidget->setLayout(hbox("horizontalLayout_10", 6, -1, -1, 20, -1));
    verticalLayout_13->addWidget(rightWizWidget);
    horizontalLayout_9->addLayout(verticalLayout_13);
    verticalLayout_11->addLayout(horizontalLayout_9);

    // No maximum width is set here, so this hint area follows the width of the page.
    bottomWidgetWiz_2 = hintArea(page, "bottomWidgetWiz_2", "bottomWidgetWiz", &label_4, "label_4",
                                 &label_5, "label_5");
    verticalLayout_11->addWidget(bottomWidgetWiz_2);

    stackedWidget->addWidget(page);
}

} // namespace Ui
