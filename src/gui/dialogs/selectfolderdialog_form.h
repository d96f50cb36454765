/*
 * Builds the widgets of the folder chooser in code and holds the style sheets they share with the
 * message and name dialogs. setupUi creates the header, the white middle part with two tabbed
 * trees and the path strip, and the button bar, then calls retranslateUi for the texts. It has to
 * run before one of the widget pointers is used. The loading labels share a layout with their
 * trees, so the dialog can swap the two by hiding one and showing the other.
 */
#ifndef SELECTFOLDERDIALOG_FORM_H
#define SELECTFOLDERDIALOG_FORM_H

// The form of the folder chooser and its style sheets, shared by the
// dialog's source files.

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace SelectFolderStyles {

// The gold buttons of the dialog, its message boxes and its name dialogs.
inline const QString buttons = QStringLiteral(
    "QPushButton {background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(207, 144, 64, 255), stop:1 rgba(244, 233, 121, 255));border-radius:2px;"
    "color:black;font-family:Tahoma;font-weight:bold;font-size:12px;padding:6px 24px 6px 24px;"
    "text-decoration:none;}"
    "QPushButton:hover {background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(244, 233, 121, 255), stop:1 rgba(207, 144, 64, 255));}"
    "QPushButton:active {position:relative;top:1px;}");

// Background of the message boxes and name dialogs, then the buttons.
inline QString boxSheet(const QString& selector)
{
    // The selector confines the grey gradient to the box itself, so labels inside it are not
    // painted with a gradient of their own. boxSheet("QInputDialog") gives a "QInputDialog {...}"
    // rule followed by the shared button rules.
    return selector
        + QStringLiteral(" {background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
                         "stop:0 rgba(165, 165, 165, 255), stop:1 rgba(255, 255, 255, 255));}")
        + buttons;
}

// The selected tab drops its bottom border and the pane is moved up by one pixel, so that the open
// tab and its page look like one surface. Changing one of the two without the other brings a line
// back between them.
inline const QString tabs = QStringLiteral(
    "QTabWidget::pane {background:white;border:1px solid #CCC;border-top-left-radius:2px;"
    "border-top-right-radius:2px;position:absolute;top:-1px;}"
    "QTabBar::tab {background:white;border:none;border-bottom:1px solid #CCC;"
    "padding-left:15px;padding-right:10px;padding-top:5px;}"
    "QTabBar::tab:selected {background:white;border:1px solid #CCC;border-top-left-radius:4px;"
    "border-top-right-radius:4px;border-bottom:none;padding-left:15px;padding-right:10px;"
    "padding-top:5px;}");

// Style of thin scroll bars without arrow buttons: the add-line and sub-line parts get zero size.
// The vertical handle is kept at least 150 pixels long, so it can still be grabbed in a long list.
// With wideHorizontalHandle the horizontal handle gets the same minimum, which the cloud tree asks
// for and the local tree does not.
inline QString scrollBars(bool wideHorizontalHandle)
{
    return QStringLiteral(
               "QScrollBar:vertical {border:none;background:white;width:9px;margin:1px 0 5px 0;}"
               "QScrollBar:horizontal {border:none;background:white;height:9px;margin:0 5px 0 1px;}"
               "QScrollBar::add-line {width:0px;height:0px;border:none;background:white;}"
               "QScrollBar::sub-line {width:0px;height:0px;border:none;background:white;}"
               "QScrollBar::up-arrow, QScrollBar::left-arrow {border:none;}"
               "QScrollBar::handle {border:1px solid black;background:rgba(173,168,168,255);"
               "border-radius:3px;}"
               "QScrollBar::handle:vertical {min-height:150px;}")
        + (wideHorizontalHandle ? QStringLiteral("QScrollBar::handle:horizontal {min-width:150px;}")
                                : QString());
}

} // namespace SelectFolderStyles

namespace Ui {

// Holds plain pointers to the widgets and owns none of them. They are deleted by their Qt parents,
// in the end by the dialog, so destroying this object frees no widget. The pointers have no value
// until setupUi has run.
class SelectFolderDialog
{
public:
    QVBoxLayout* verticalLayout_10;
    QVBoxLayout* verticalLayout;
    QWidget* headerLayoutWidget;
    QHBoxLayout* headerLayout;
    QLabel* headerLabel;
    // A widget in spite of its name; its layout is the local verticalLayout_2 in setupUi.
    QWidget* middleLayout;
    QTabWidget* localTabWidget;
    QWidget* localTab;
    QLabel* localLoadingLabel;
    QTreeView* treeViewFileListan;
    QPushButton* newLocalFolderButton;
    QTabWidget* cloudTabWidget;
    QWidget* cloudTab;
    QLabel* remoteLoadingLabel;
    QTreeWidget* treeWidgetFileList;
    QPushButton* newRemoteFolderButton;
    // The two captions are easy to mix up: label_2 stands before the local path and label before
    // the cloud path.
    QLabel* label_2;
    QLabel* localPathLabel;
    QLabel* label;
    QLabel* cloudPathLabel;
    QWidget* bottomLayoutWidget;
    QHBoxLayout* bottomLayout;
    QPushButton* okButton;
    QPushButton* cancelButton;

    static QFont tahoma(int points, bool bold = false)
    {
        QFont font(QStringLiteral("Tahoma"), points);
        font.setBold(bold);
        return font;
    }

    // Caption in front of a path. Its width is capped at 120 pixels, so that a long translation
    // cannot take the room of the path beside it.
    static QLabel* pathCaption(QWidget* parent, const char* name)
    {
        auto* caption = new QLabel(parent);
        caption->setObjectName(QString::fromLatin1(name));
        caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        caption->setMaximumWidth(120);
        caption->setFont(tahoma(8));
        caption->setIndent(1);
        return caption;
    }

    static QLabel* pathValue(QWidget* parent, const char* name)
    {
        auto* value = new QLabel(parent);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(tahoma(8));
        // Plain text is forced because a label otherwise guesses the format, and a folder name
        // such as "<b>x</b>" would be shown as markup instead of as it is spelled.
        value->setTextFormat(Qt::PlainText);
        return value;
    }

    // Builds the local tab and then the cloud tab, and adds them to the row in that order, which
    // puts them side by side. Both are made whatever the dialog's mode is, so code using the
    // pointers need not test them for null.
    void setupTrees(QWidget* parent, QHBoxLayout* row)
    {
        localTabWidget = new QTabWidget(parent);
        localTabWidget->setObjectName(QStringLiteral("localTabWidget"));
        localTabWidget->setStyleSheet(SelectFolderStyles::tabs);
        // Made without a parent; addTab() below hands the page over to the tab widget, which then
        // owns it.
        localTab = new QWidget();
        localTab->setObjectName(QStringLiteral("localTab"));
        auto* verticalLayout_6 = new QVBoxLayout(localTab);
        verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
        localLoadingLabel = new QLabel(localTab);
        localLoadingLabel->setObjectName(QStringLiteral("localLoadingLabel"));
        localLoadingLabel->setFont(tahoma(10));
        // The label goes above the tree in the same layout. A hidden widget takes no room there,
        // so whichever of the two is visible fills the space.
        verticalLayout_6->addWidget(localLoadingLabel);
        treeViewFileListan = new QTreeView(localTab);
        treeViewFileListan->setObjectName(QStringLiteral("treeViewFileListan"));
        treeViewFileListan->setStyleSheet(SelectFolderStyles::scrollBars(false));
        treeViewFileListan->setFrameShape(QFrame::NoFrame);
        treeViewFileListan->setAlternatingRowColors(false);
        treeViewFileListan->setSelectionBehavior(QAbstractItemView::SelectRows);
        treeViewFileListan->header()->setVisible(false);
        treeViewFileListan->header()->setDefaultSectionSize(100);
        verticalLayout_6->addWidget(treeViewFileListan);
        newLocalFolderButton = new QPushButton(localTab);
        newLocalFolderButton->setObjectName(QStringLiteral("newLocalFolderButton"));
        newLocalFolderButton->setStyleSheet(SelectFolderStyles::buttons);
        verticalLayout_6->addWidget(newLocalFolderButton);
        // The title stays empty here; retranslateUi sets it, so that the visible texts are in one
        // place.
        localTabWidget->addTab(localTab, QString());
        row->addWidget(localTabWidget);

        cloudTabWidget = new QTabWidget(parent);
        cloudTabWidget->setObjectName(QStringLiteral("cloudTabWidget"));
        cloudTabWidget->setStyleSheet(SelectFolderStyles::tabs);
        cloudTab = new QWidget();
        cloudTab->setObjectName(QStringLiteral("cloudTab"));
        auto* verticalLayout_5 = new QVBoxLayout(cloudTab);
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        remoteLoadingLabel = new QLabel(cloudTab);
        remoteLoadingLabel->setObjectName(QStringLiteral("remoteLoadingLabel"));
        remoteLoadingLabel->setFont(tahoma(10));
        verticalLayout_5->addWidget(remoteLoadingLabel);
        treeWidgetFileList = new QTreeWidget(cloudTab);
        treeWidgetFileList->setObjectName(QStringLiteral("treeWidgetFileList"));
        // This header text is not seen, because the header is hidden a few lines below.
        treeWidgetFileList->headerItem()->setText(0, QStringLiteral("1"));
        treeWidgetFileList->setStyleSheet(SelectFolderStyles::scrollBars(true));
        treeWidgetFileList->setFrameShape(QFrame::NoFrame);
        treeWidgetFileList->setAlternatingRowColors(false);
        treeWidgetFileList->header()->setVisible(false);
        verticalLayout_5->addWidget(treeWidgetFileList);
        newRemoteFolderButton = new QPushButton(cloudTab);
        newRemoteFolderButton->setObjectName(QStringLiteral("newRemoteFolderButton"));
        // A minimum height of 0 leaves the height to the layout, up to the maximum of 25 pixels;
        // only the width has a lower bound.
        newRemoteFolderButton->setMinimumSize(100, 0);
        newRemoteFolderButton->setMaximumHeight(25);
        newRemoteFolderButton->setFont(tahoma(8, true));
        newRemoteFolderButton->setStyleSheet(SelectFolderStyles::buttons);
        verticalLayout_5->addWidget(newRemoteFolderButton);
        cloudTabWidget->addTab(cloudTab, QString());
        row->addWidget(cloudTabWidget);
    }

    // The order of creation matters: parents come before their children, and the texts come last.
    // Call it once for a dialog, since a second call would build a second set of widgets and
    // overwrite the pointers to the first.
    void setupUi(QDialog* dialog)
    {
        // A name that the dialog already has is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("SelectFolderDialog"));
        dialog->resize(635, 470);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The minimum equals the opening size, so the window cannot be made smaller than the
        // layout was designed for.
        dialog->setMinimumSize(635, 470);
        dialog->setFont(tahoma(8));
        verticalLayout_10 = new QVBoxLayout(dialog);
        verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
        verticalLayout_10->setSpacing(0);
        // No margins at the outer edge, so that the header and the button bar reach the border of
        // the dialog. The inner parts set their own.
        verticalLayout_10->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        headerLayoutWidget = new QWidget(dialog);
        headerLayoutWidget->setObjectName(QStringLiteral("headerLayoutWidget"));
        headerLayout = new QHBoxLayout(headerLayoutWidget);
        headerLayout->setObjectName(QStringLiteral("headerLayout"));
        headerLayout->setSpacing(0);
        // A margin of -1 means the default of the widget style, so here only the left margin is
        // fixed.
        headerLayout->setContentsMargins(0, -1, -1, -1);
        // The left margin is 0 and this spacer is 11 pixels wide, which lines the header text up
        // with the left margin of 11 used by the middle part and the button bar.
        headerLayout->addItem(new QSpacerItem(11, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
        headerLabel = new QLabel(headerLayoutWidget);
        headerLabel->setObjectName(QStringLiteral("headerLabel"));
        headerLabel->setFont(tahoma(10));
        headerLayout->addWidget(headerLabel);
        verticalLayout->addWidget(headerLayoutWidget);

        middleLayout = new QWidget(dialog);
        middleLayout->setObjectName(QStringLiteral("middleLayout"));
        middleLayout->setFont(tahoma(9));
        // A sheet without a selector also reaches the child widgets, so the tabs, trees and labels
        // inside turn white unless their own sheet says otherwise.
        middleLayout->setStyleSheet(QStringLiteral("background:white;"));
        auto* verticalLayout_2 = new QVBoxLayout(middleLayout);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(11, -1, -1, 1);
        auto* horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Needs middleLayout as the parent and the row as the target, so both must exist by now.
        setupTrees(middleLayout, horizontalLayout);
        verticalLayout_2->addLayout(horizontalLayout);
        auto* verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        auto* horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(4);
        horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
        label_2 = pathCaption(middleLayout, "label_2");
        localPathLabel = pathValue(middleLayout, "localPathLabel");
        horizontalLayout_2->addWidget(label_2);
        horizontalLayout_2->addWidget(localPathLabel);
        verticalLayout_3->addLayout(horizontalLayout_2);
        auto* horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(4);
        horizontalLayout_4->setContentsMargins(-1, 0, -1, -1);
        label = pathCaption(middleLayout, "label");
        cloudPathLabel = pathValue(middleLayout, "cloudPathLabel");
        horizontalLayout_4->addWidget(label);
        horizontalLayout_4->addWidget(cloudPathLabel);
        verticalLayout_3->addLayout(horizontalLayout_4);
        verticalLayout_2->addLayout(verticalLayout_3);
        verticalLayout->addWidget(middleLayout);

        bottomLayoutWidget = new QWidget(dialog);
        bottomLayoutWidget->setObjectName(QStringLiteral("bottomLayoutWidget"));
        bottomLayoutWidget->setMinimumHeight(50);
        // The QWidget selector matches the buttons in the bar too. They keep their gold look
        // because a sheet set on a widget itself wins over one inherited from its parent.
        bottomLayoutWidget->setStyleSheet(QStringLiteral(
            "QWidget {background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
            "stop:0 rgba(180, 180, 180, 255), stop:1 rgba(234, 234, 234, 255));}"));
        bottomLayout = new QHBoxLayout(bottomLayoutWidget);
        bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
        bottomLayout->setContentsMargins(11, -1, -1, -1);
        // The expanding spacer takes the spare width and pushes OK and Cancel to the end of the
        // bar.
        bottomLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(bottomLayoutWidget);
        okButton->setObjectName(QStringLiteral("okButton"));
        okButton->setMinimumSize(100, 0);
        okButton->setMaximumHeight(25);
        okButton->setFont(tahoma(8, true));
        okButton->setStyleSheet(SelectFolderStyles::buttons);
        bottomLayout->addWidget(okButton);
        cancelButton = new QPushButton(bottomLayoutWidget);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setMaximumHeight(25);
        cancelButton->setStyleSheet(SelectFolderStyles::buttons);
        bottomLayout->addWidget(cancelButton);
        verticalLayout->addWidget(bottomLayoutWidget);
        verticalLayout_10->addLayout(verticalLayout);

        // Has to come after the last widget is made, because it uses the labels, buttons and tab
        // pages through their pointers.
        retranslateUi(dialog);
        // Connects slots named in the form on_object_signal by object name. The chooser's slots do
        // not have that form, so they need explicit connections.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Can be called again after a change of language, but it does more than translate: it empties
    // both path labels and puts the first loading text back, even where onFolderXMLFailed has
    // replaced it. A caller that repeats it has to show the current paths again.
    void retranslateUi(QDialog* dialog)
    {
        // The context must equal the class name, which is what tr() uses in the dialog, so that
        // both look in the same group of translations.
        const char* context = "SelectFolderDialog";
        dialog->setWindowTitle(QString());
        headerLabel->setText(QCoreApplication::translate(context, "Please select folders to be synchronized"));
        localLoadingLabel->setText(QCoreApplication::translate(context, "Loading, Please Wait..."));
        newLocalFolderButton->setText(QCoreApplication::translate(context, "Create New Local Folder"));
        // The page is looked up instead of using a fixed number, so the title stays right if tabs
        // are added or moved.
        localTabWidget->setTabText(localTabWidget->indexOf(localTab),
                                   QCoreApplication::translate(context, "Local Folders"));
        remoteLoadingLabel->setText(QCoreApplication::translate(context, "Loading, Please wait..."));
        newRemoteFolderButton->setText(QCoreApplication::translate(context, "Create New Remote Folder"));
        cloudTabWidget->setTabText(cloudTabWidget->indexOf(cloudTab),
                                   QCoreApplication::translate(context, "Quorvel Folders"));
        label_2->setText(QCoreApplication::translate(context, "Selected local folder: "));
        localPathLabel->setText(QString());
        label->setText(QCoreApplication::translate(context, "Selected remote folder: "));
        cloudPathLabel->setText(QString());
        okButton->setText(QCoreApplication::translate(context, "OK"));
        cancelButton->setText(QCoreApplication::translate(context, "Cancel"));
    }
};

} // namespace Ui

#endif // SELECTFOLDERDIALOG_FORM_H
