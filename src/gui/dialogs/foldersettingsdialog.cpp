/*
 * Lets the user edit one sync folder's activation, mode, sync method and paths. The constructor
 * makes a working copy of the folder, and the button handlers change that copy and repaint the
 * preview tile, which draws from it. The handlers never write to the original folder: after the
 * dialog is accepted, the results are read through accessors such as localPath() and
 * folderSyncType(). Removal also ends as accepted and is marked by a flag. The copy lives exactly
 * as long as the dialog.
 */
#include "gui/dialogs/foldersettingsdialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"
#include "gui/widgets/syncfolderwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Builds the widgets and keeps pointers to those the dialog uses later. The object names matter:
// connectSlotsByName() pairs btnOk with on_btnOk_clicked and so on, so renaming a button here
// without its slot silently disconnects it.
class FolderSettingsDialog
{
public:
    QWidget* centralWidget;
    QWidget* folderSettingsHeader_2;
    QLabel* title;
    QLabel* label;
    QLabel* label_3;
    QCheckBox* chkboxActivated;
    QLabel* modeLabel;
    QRadioButton* btnBidir;
    QRadioButton* btnUpload;
    QRadioButton* btnDownload;
    QLabel* syncingLabel;
    QRadioButton* btnAutomatic;
    QRadioButton* btnScheduled;
    SyncFolderWidget* folderWidget;
    QFrame* line;
    QLabel* label_2;
    QLineEdit* leLocalPath;
    QPushButton* btnBrowseLocal;
    QLabel* label_7;
    QLineEdit* leCloudPath;
    QPushButton* btnBrowseCloud;
    QWidget* wdgFooter;
    QPushButton* btnRemove;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // buttonGroup_2 holds the three mode buttons and buttonGroup_3 the two syncing buttons, so
    // that one choice can stand in each group.
    QButtonGroup* buttonGroup_2;
    QButtonGroup* buttonGroup_3;

    // Creates a child widget and names it in one step, so that no widget made this way lacks the
    // name that slot lookup depends on.
    template<typename Widget>
    static Widget* make(QWidget* parent, const char* name)
    {
        auto* widget = new Widget(parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    // For a layout installed directly on a widget. Nested layouts are instead created without a
    // parent and handed over with addLayout().
    template<typename Layout>
    static Layout* box(QWidget* on, const char* name)
    {
        auto* layout = new Layout(on);
        layout->setObjectName(QString::fromLatin1(name));
        return layout;
    }

    // A size of zero or less leaves the font's default size, as in verdana(-1, true) for the bold
    // headings; setPointSize() accepts only positive values.
    static QFont verdana(int points, bool bold = false, bool italic = false)
    {
        QFont font(QStringLiteral("Verdana"));
        if (points > 0)
            font.setPointSize(points);
        font.setBold(bold);
        font.setItalic(italic);
        return font;
    }

    // The group is essential: all five radio buttons have the same parent, and ungrouped ones
    // would exclude each other, so that choosing a mode would clear the syncing choice.
    QRadioButton* radio(QWidget* parent, const char* name, QButtonGroup* group)
    {
        auto* button = make<QRadioButton>(parent, name);
        button->setFont(verdana(8));
        button->setStyleSheet(QStringLiteral("QRadioButton { margin: 0 4px 5px; }"));
        group->addButton(button);
        return button;
    }

    QPushButton* browseButton(QWidget* parent, const char* name)
    {
        auto* button = make<QPushButton>(parent, name);
        button->setIcon(QIcon(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_24.png")));
        button->setFlat(true);
        // Push buttons in a dialog are auto-default unless told otherwise; turned off here, so
        // that Enter does not open a folder chooser by way of this button.
        button->setAutoDefault(false);
        button->setFont(QFont(QStringLiteral("Segoe UI"), -1, QFont::Bold));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QString());
        return button;
    }

    // The edit only displays a path. It is disabled and read-only, so its text changes solely
    // through code, after a choice made with the browse button beside it.
    QLineEdit* pathEdit(QWidget* parent, const char* name)
    {
        auto* edit = make<QLineEdit>(parent, name);
        edit->setEnabled(false);
        edit->setReadOnly(true);
        edit->setFont(verdana(8, false, true));
        edit->setCursor(Qt::ArrowCursor);
        return edit;
    }

    // Lays out the upper part: headings, activation box and the two radio groups on the left, the
    // folder tile on the right. A margin of -1 leaves that side at its default.
    void setupTop(QVBoxLayout* verticalLayout_4)
    {
        auto* horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSizeConstraint(QLayout::SetMinimumSize);
        horizontalLayout->setContentsMargins(6, 0, 6, 0);
        auto* leftContainer = new QVBoxLayout();
        leftContainer->setObjectName(QStringLiteral("leftContainer"));
        leftContainer->setContentsMargins(-1, 0, 0, -1);
        label = make<QLabel>(centralWidget, "label");
        label->setFont(verdana(-1, true));
        label->setStyleSheet(QStringLiteral("QLabel { margin: 0 4px 0px; }"));
        label_3 = make<QLabel>(centralWidget, "label_3");
        label_3->setFont(verdana(8));
        label_3->setStyleSheet(QStringLiteral("QLabel { margin: 0 4px 3px; }"));
        chkboxActivated = make<QCheckBox>(centralWidget, "chkboxActivated");
        chkboxActivated->setFont(verdana(8));
        chkboxActivated->setStyleSheet(QStringLiteral("QCheckBox { margin: 0 4px 3px; }"));
        leftContainer->addWidget(label);
        leftContainer->addWidget(label_3);
        leftContainer->addWidget(chkboxActivated);

        auto* radioButtonContainer = new QHBoxLayout();
        radioButtonContainer->setObjectName(QStringLiteral("RadioButtonContainer"));
        radioButtonContainer->setContentsMargins(0, 12, 0, 6);
        auto* verticalLayout_7 = new QVBoxLayout();
        verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
        verticalLayout_7->setContentsMargins(-1, -1, 10, -1);
        modeLabel = make<QLabel>(centralWidget, "modeLabel");
        modeLabel->setFont(verdana(-1, true));
        modeLabel->setStyleSheet(QStringLiteral("QLabel { margin: 0 4px 5px 0; }"));
        buttonGroup_2 = new QButtonGroup(centralWidget);
        buttonGroup_2->setObjectName(QStringLiteral("buttonGroup_2"));
        verticalLayout_7->addWidget(modeLabel);
        btnBidir = radio(centralWidget, "btnBidir", buttonGroup_2);
        btnUpload = radio(centralWidget, "btnUpload", buttonGroup_2);
        btnDownload = radio(centralWidget, "btnDownload", buttonGroup_2);
        verticalLayout_7->addWidget(btnBidir);
        verticalLayout_7->addWidget(btnUpload);
        verticalLayout_7->addWidget(btnDownload);
        radioButtonContainer->addLayout(verticalLayout_7);
        auto* verticalLayout_8 = new QVBoxLayout();
        verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
        syncingLabel = make<QLabel>(centralWidget, "syncingLabel");
        syncingLabel->setFont(verdana(-1, true));
        syncingLabel->setStyleSheet(QStringLiteral("QLabel { margin: 0 4px 5px 0; }"));
        buttonGroup_3 = new QButtonGroup(centralWidget);
        buttonGroup_3->setObjectName(QStringLiteral("buttonGroup_3"));
        btnAutomatic = radio(centralWidget, "btnAutomatic", buttonGroup_3);
        btnScheduled = radio(centralWidget, "btnScheduled", buttonGroup_3);
        verticalLayout_8->addWidget(syncingLabel);
        verticalLayout_8->addWidget(btnAutomatic);
        verticalLayout_8->addWidget(btnScheduled);
        // This column has two buttons and its neighbour three; the stretching spacer takes up the
        // difference, so that both headings and the first buttons stay level.
        verticalLayout_8->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        radioButtonContainer->addLayout(verticalLayout_8);
        leftContainer->addLayout(radioButtonContainer);
        horizontalLayout->addLayout(leftContainer);

        auto* horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        horizontalLayout_5->setContentsMargins(-1, 0, -1, -1);
        // The expanding spacer takes the spare width and so keeps the tile at the right edge when
        // the dialog is wider than its content.
        horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(-1, -1, 0, -1);
        folderWidget = make<SyncFolderWidget>(centralWidget, "folderWidget");
        folderWidget->setFixedSize(100, 100);
        verticalLayout_3->addWidget(folderWidget);
        horizontalLayout_5->addLayout(verticalLayout_3);
        horizontalLayout->addLayout(horizontalLayout_5);
        verticalLayout_4->addLayout(horizontalLayout);
    }

    // Adds a separator and two rows, local above cloud, each a label over a path display with its
    // browse button. The zero spacing joins each button to its edit.
    void setupPaths(QVBoxLayout* verticalLayout_4)
    {
        line = make<QFrame>(centralWidget, "line");
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout_4->addWidget(line);
        auto* paths = new QHBoxLayout();
        paths->setObjectName(QStringLiteral("Paths"));
        paths->setContentsMargins(6, 6, 6, 6);
        auto* verticalLayout_13 = new QVBoxLayout();
        verticalLayout_13->setObjectName(QStringLiteral("verticalLayout_13"));
        verticalLayout_13->setSpacing(0);
        verticalLayout_13->setContentsMargins(0, 0, 0, 0);
        label_2 = make<QLabel>(centralWidget, "label_2");
        label_2->setFont(verdana(8));
        label_2->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        verticalLayout_13->addWidget(label_2);
        auto* horizontalLayout_10 = new QHBoxLayout();
        horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
        horizontalLayout_10->setSpacing(0);
        horizontalLayout_10->setContentsMargins(-1, 0, -1, -1);
        leLocalPath = pathEdit(centralWidget, "leLocalPath");
        btnBrowseLocal = browseButton(centralWidget, "btnBrowseLocal");
        btnBrowseLocal->setIconSize(QSize(16, 16));
        horizontalLayout_10->addWidget(leLocalPath);
        horizontalLayout_10->addWidget(btnBrowseLocal);
        verticalLayout_13->addLayout(horizontalLayout_10);
        label_7 = make<QLabel>(centralWidget, "label_7");
        label_7->setFont(verdana(8));
        label_7->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        verticalLayout_13->addWidget(label_7);
        auto* horizontalLayout_11 = new QHBoxLayout();
        horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
        horizontalLayout_11->setSpacing(0);
        horizontalLayout_11->setContentsMargins(-1, 0, -1, -1);
        leCloudPath = pathEdit(centralWidget, "leCloudPath");
        leCloudPath->setFrame(true);
        leCloudPath->setAcceptDrops(false);
        leCloudPath->setStyleSheet(QString());
        btnBrowseCloud = browseButton(centralWidget, "btnBrowseCloud");
        horizontalLayout_11->addWidget(leCloudPath);
        horizontalLayout_11->addWidget(btnBrowseCloud);
        verticalLayout_13->addLayout(horizontalLayout_11);
        paths->addLayout(verticalLayout_13);
        verticalLayout_4->addLayout(paths);
    }

    // Puts the remove button at the left and the save and cancel buttons at the right, with an
    // expanding spacer between them.
    void setupFooter(QVBoxLayout* verticalLayout_4)
    {
        wdgFooter = make<QWidget>(centralWidget, "wdgFooter");
        wdgFooter->setStyleSheet(QString());
        auto* horizontalLayout_6 = box<QHBoxLayout>(wdgFooter, "horizontalLayout_6");
        horizontalLayout_6->setContentsMargins(6, 6, 6, 6);
        btnRemove = make<QPushButton>(wdgFooter, "btnRemove");
        btnRemove->setFont(QFont(QStringLiteral("Segoe UI"), -1, QFont::Bold));
        btnRemove->setCursor(Qt::PointingHandCursor);
        btnRemove->setStyleSheet(QStringLiteral(
            "QPushButton {margin-bottom:3px;margin-left:6px;color:#fff;font-size:12px;font-weight:bold;"
            "font-family:\"Segoe UI\";background-color:#D75252;border-radius:2px;padding:3px 15px 4px "
            "15px;}\nQPushButton:hover {background-color:#DC6969;}"));
        horizontalLayout_6->addWidget(btnRemove);
        horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnOk = make<QPushButton>(wdgFooter, "btnOk");
        btnOk->setFont(verdana(11, true));
        btnOk->setCursor(Qt::PointingHandCursor);
        btnOk->setStyleSheet(QStringLiteral(
            "QPushButton {border-radius:4px;padding:3px 15px 4px 15px; margin: 0 4px 3px 0;}"));
        horizontalLayout_6->addWidget(btnOk);
        btnCancel = make<QPushButton>(wdgFooter, "btnCancel");
        btnCancel->setFont(verdana(11, true));
        btnCancel->setCursor(Qt::PointingHandCursor);
        btnCancel->setStyleSheet(QStringLiteral(
            "QPushButton {border-radius:4px;padding:3px 15px 4px 15px; margin: 0 7px 4px 0;}"));
        horizontalLayout_6->addWidget(btnCancel);
        verticalLayout_4->addWidget(wdgFooter);
    }

    // Builds the window from the outside in: dialog, central widget, header strip, then the three
    // content parts. Translation and slot lookup come last, because both need the finished
    // widgets.
    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("FolderSettingsDialog"));
        dialog->resize(515, 432);
        dialog->setFont(verdana(11));
        dialog->setContextMenuPolicy(Qt::NoContextMenu);
        dialog->setAutoFillBackground(false);
        dialog->setStyleSheet(QStringLiteral("background:#fff;"));
        dialog->setModal(false);
        auto* verticalLayout_2 = box<QVBoxLayout>(dialog, "verticalLayout_2");
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setSizeConstraint(QLayout::SetMinimumSize);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        centralWidget = make<QWidget>(dialog, "centralWidget");
        centralWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        centralWidget->setFont(verdana(11));
        centralWidget->setStyleSheet(QString());
        auto* verticalLayout_5 = box<QVBoxLayout>(centralWidget, "verticalLayout_5");
        verticalLayout_5->setContentsMargins(0, 0, 0, 0);

        folderSettingsHeader_2 = make<QWidget>(centralWidget, "folderSettingsHeader_2");
        // Equal minimum and maximum heights fix the strip at 56 pixels; 16777215 is Qt's largest
        // widget size and so leaves the width unlimited.
        folderSettingsHeader_2->setMinimumSize(0, 56);
        folderSettingsHeader_2->setMaximumSize(16777215, 56);
        folderSettingsHeader_2->setStyleSheet(QStringLiteral(
            "background-image: url(:/quorvel/resources/Icons for Quorvel/BlueTopLine.png); color: "
            "white; padding-left: 10px;"));
        auto* folderSettingsHeader = box<QVBoxLayout>(folderSettingsHeader_2, "folderSettingsHeader");
        folderSettingsHeader->setSpacing(0);
        folderSettingsHeader->setContentsMargins(0, -1, -1, 12);
        title = make<QLabel>(folderSettingsHeader_2, "title");
        title->setMinimumSize(0, 0);
        QPalette palette = title->palette();
        // White is set for the disabled and inactive states as well, so that the title stays
        // readable on the blue strip when the window loses the focus.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(group, role, QColor(255, 255, 255));
        }
        title->setPalette(palette);
        title->setFont(QFont(QStringLiteral("Tahoma"), 13, QFont::Normal));
        // The strip's style sheet has no selector and therefore also applies to its children;
        // without this line the label would draw the background image again over the strip.
        title->setStyleSheet(QStringLiteral("background: none;"));
        folderSettingsHeader->addWidget(title);
        verticalLayout_5->addWidget(folderSettingsHeader_2);

        auto* verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        auto* verticalLayout_4 = new QVBoxLayout();
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSizeConstraint(QLayout::SetMinimumSize);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        // The order of these three calls is the order of the parts from top to bottom, as each
        // appends to the same vertical layout.
        setupTop(verticalLayout_4);
        setupPaths(verticalLayout_4);
        setupFooter(verticalLayout_4);
        verticalLayout->addLayout(verticalLayout_4);
        verticalLayout_5->addLayout(verticalLayout);
        verticalLayout_2->addWidget(centralWidget);
        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    // Sets the fixed texts. The header title is missing here because it contains the folder's
    // name, which the constructor fills in.
    void retranslateUi(QDialog* dialog)
    {
        // This is the context that tr() uses in the dialog class as well, so the translations of
        // both are found in one place.
        const char* c = "FolderSettingsDialog";
        dialog->setWindowTitle(QCoreApplication::translate(c, "Folder Settings"));
        label->setText(QCoreApplication::translate(c, "Sync folder with computer"));
        label_3->setText(QCoreApplication::translate(c, "Activate folder to enable sync with this computer"));
        chkboxActivated->setText(QCoreApplication::translate(c, "Activated"));
        modeLabel->setText(QCoreApplication::translate(c, "Mode"));
        btnBidir->setText(QCoreApplication::translate(c, "Bidirectional"));
        btnUpload->setText(QCoreApplication::translate(c, "Upload only"));
        btnDownload->setText(QCoreApplication::translate(c, "Download only"));
        syncingLabel->setText(QCoreApplication::translate(c, "Syncing"));
        btnAutomatic->setText(QCoreApplication::translate(c, "Automatic"));
        btnScheduled->setText(QCoreApplication::translate(c, "Scheduled"));
        label_2->setText(QCoreApplication::translate(c, "Local path"));
        btnBrowseLocal->setToolTip(QCoreApplication::translate(c, "Change path"));
        // The browse buttons show only their icon; the tooltip tells what they do.
        btnBrowseLocal->setText(QString());
        label_7->setText(QCoreApplication::translate(c, "Remote path"));
        btnBrowseCloud->setToolTip(QCoreApplication::translate(c, "Change path"));
        btnBrowseCloud->setText(QString());
        btnRemove->setText(QCoreApplication::translate(c, "Remove Folder"));
        btnOk->setText(QCoreApplication::translate(c, "Save"));
        btnCancel->setText(QCoreApplication::translate(c, "Cancel"));
    }
};

} // namespace Ui

// Takes over the folder's current state before anything can be edited: the copy, the cloud path,
// and whether the folder was inactivated or suggested when the dialog opened. The folder must not
// be null, since it is read at once.
FolderSettingsDialog::FolderSettingsDialog(SyncFolder* folder, QuorvelUnthreaded* client, User* user,
                                           bool folderJustAdded, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::FolderSettingsDialog),
      m_folder(folder),
      m_copy(new SyncFolder(folder)),
      m_cloudPath(folder->cloudPath()),
      m_client(client),
      m_user(user),
      m_folderJustAdded(folderJustAdded),
      m_wasInactivated(folder->isInactivated()),
      m_wasSuggested(folder->isSuggested())
{
    ui->setupUi(this);
    // Has to precede a title that contains a folder name, so that a name such as "<b>x</b>"
    // appears as typed.
    DialogSupport::showAsPlainText({ui->title});
    // The tile gets the copy and not the original, so it previews each change before the dialog is
    // accepted.
    ui->folderWidget->setSyncFolder(m_copy);
    ui->title->setText(tr("Settings for %1").arg(m_copy->name()));
    showMode();
    showSyncMethod();

    if (folderJustAdded) {
        qDebug() << "Recently added";
        const QString heading = tr("Add '%1' as Sync Folder").arg(folder->name());
        ui->chkboxActivated->setChecked(true);
        // setChecked() does not emit clicked(), so the handler is called directly. Without it the
        // box would be ticked while the copy could still be inactivated.
        on_chkboxActivated_clicked(true);
        ui->btnRemove->hide();
        ui->btnOk->setText(tr("Add"));
        // Replaces the "Settings for" heading set above; the window title gets the same text.
        ui->title->setText(heading);
        setWindowTitle(heading);
    } else {
        ui->chkboxActivated->setChecked(!folder->isInactivated());
    }

    if (m_wasSuggested) {
        // The casts give the list a single element type, which the loop needs to deduce it. The
        // edits are hidden and not deleted, because they are still filled below and localPath()
        // reads one of them.
        for (QWidget* widget : {static_cast<QWidget*>(ui->leLocalPath), static_cast<QWidget*>(ui->btnBrowseLocal),
                                static_cast<QWidget*>(ui->leCloudPath), static_cast<QWidget*>(ui->btnBrowseCloud)})
            widget->hide();
        adjustSize();
    }
    // A cloud path with this prefix cannot be exchanged for another here; the local path can still
    // be changed.
    if (folder->cloudPath().startsWith(QLatin1String("Favorites://")))
        ui->btnBrowseCloud->setEnabled(false);

    ui->leLocalPath->setText(folder->localPath());
    // This is a text for display and may differ from the real path, which is kept in m_cloudPath
    // and in the copy. Do not read a cloud path back from this edit.
    ui->leCloudPath->setText(folder->displayCloudPath());

    UiUtility::setButtonStyle(ui->btnOk, 15);
    UiUtility::setButtonStyle(ui->btnCancel, 15);

    const QString tahoma = QStringLiteral("Tahoma");
    // These pixel sizes replace the point sizes given in setupUi(), so a font change made only
    // there has no effect on the widgets listed here. Save and Cancel are not listed;
    // setButtonStyle() handles them.
    DialogSupport::setPixelFont({this, ui->label_3, ui->chkboxActivated, ui->btnBidir, ui->btnUpload,
                                 ui->btnDownload, ui->btnAutomatic, ui->btnScheduled, ui->label_2,
                                 ui->label_7},
                                11, QFont::Normal, false, tahoma);
    DialogSupport::setPixelFont({ui->title, ui->label, ui->modeLabel, ui->syncingLabel}, 14, QFont::Bold,
                                false, tahoma);
    DialogSupport::setPixelFont({ui->leLocalPath, ui->leCloudPath}, 11, QFont::Normal, true, tahoma);
    // Asks for less than the layout allows, so the layout's minimum decides the size instead of
    // the 515 x 432 from setupUi(). It stands last because fonts and hidden widgets change that
    // minimum.
    resize(0, 0);
}

FolderSettingsDialog::~FolderSettingsDialog()
{
    // The tile is a child widget and outlives this destructor's body, so it must let go of the
    // copy before the copy is deleted. It also has to happen while ui still exists.
    ui->folderWidget->setSyncFolder(nullptr);
    delete m_copy;
    delete ui;
}

// Reads the display edit, so every change of the local path must be written there as well as to
// the copy.
QString FolderSettingsDialog::localPath() const
{
    return ui->leLocalPath->text();
}

// Despite its name, this gives the transfer direction: 0 for upload, 1 for download, 2 for
// bidirectional, in the numbering that showMode() uses.
int FolderSettingsDialog::folderSyncType() const
{
    return m_copy->folderMode();
}

// Gives when the folder syncs, not in which direction: 0 for scheduled, 1 for automatic.
int FolderSettingsDialog::folderSyncMode() const
{
    return m_copy->folderSyncMode();
}

bool FolderSettingsDialog::isInactivated() const
{
    return m_copy->isInactivated();
}

void FolderSettingsDialog::repaintTile()
{
    // update() only queues a repaint, so the tile is drawn with the copy's state at the time
    // control returns to the event loop.
    ui->folderWidget->update();
}

// The mode button of the copy's mode; none for a value outside 0 to 2.
void FolderSettingsDialog::showMode()
{
    // The order is the numbering of the modes, since the mode is used as the index: 0 is upload, 1
    // download, 2 bidirectional. It differs from the order on the screen.
    QRadioButton* const buttons[] = {ui->btnUpload, ui->btnDownload, ui->btnBidir};
    const int mode = m_copy->folderMode();
    if (mode >= 0 && mode <= 2) {
        buttons[mode]->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is suspended
    // while all are cleared and then restored for later clicks.
    ui->buttonGroup_2->setExclusive(false);
    for (QRadioButton* button : buttons)
        button->setChecked(false);
    ui->buttonGroup_2->setExclusive(true);
}

// Checks the button for the copy's sync method, 0 scheduled or 1 automatic. Another value leaves
// both unchecked, by the same detour around the exclusive group as in showMode().
void FolderSettingsDialog::showSyncMethod()
{
    const int method = m_copy->folderSyncMode();
    if (method == 0 || method == 1) {
        (method == 0 ? ui->btnScheduled : ui->btnAutomatic)->setChecked(true);
        return;
    }
    ui->buttonGroup_3->setExclusive(false);
    ui->btnScheduled->setChecked(false);
    ui->btnAutomatic->setChecked(false);
    ui->buttonGroup_3->setExclusive(true);
}

void FolderSettingsDialog::setMode(int mode)
{
    // A refused change (busy folder, read-only share) leaves the copy's mode,
    // and the buttons show the mode that stays.
    m_copy->setFolderMode(mode);
    // Qt has already checked the clicked button by now. If Download was clicked and the copy stays
    // at 2, this checks btnBidir again. setChecked() emits no clicked(), so the handlers are not
    // entered again.
    showMode();
    repaintTile();
}

// Accepting applies nothing by itself: the edits stay in the copy and the path fields, where the
// accessors find them.
void FolderSettingsDialog::on_btnOk_clicked() { accept(); }
void FolderSettingsDialog::on_btnCancel_clicked() { reject(); }

void FolderSettingsDialog::on_btnRemove_clicked()
{
    // The dialog ends as accepted, just as for Save, so this flag is what tells the two apart; it
    // must be set before accept() returns control. Nothing is removed here.
    m_removeRequested = true;
    accept();
}

void FolderSettingsDialog::on_btnBidir_clicked() { setMode(SyncFolder::BidirectionalMode); }
void FolderSettingsDialog::on_btnUpload_clicked() { setMode(SyncFolder::UploadMode); }
void FolderSettingsDialog::on_btnDownload_clicked() { setMode(SyncFolder::DownloadMode); }

void FolderSettingsDialog::on_btnAutomatic_clicked()
{
    ui->btnAutomatic->setChecked(true);
    // The 1 here and the 0 in on_btnScheduled_clicked() must agree with showSyncMethod(), which
    // turns the same numbers back into buttons.
    m_copy->setFolderSyncMode(1);
    repaintTile();
}

void FolderSettingsDialog::on_btnScheduled_clicked()
{
    ui->btnScheduled->setChecked(true);
    m_copy->setFolderSyncMode(0);
    repaintTile();
}

// The box says "activated" while the folder stores the opposite, hence the negation. The
// constructor also calls this for a folder that is just being added.
void FolderSettingsDialog::on_chkboxActivated_clicked(bool checked)
{
    m_copy->setInactivated(!checked);
    repaintTile();
}

void FolderSettingsDialog::on_btnBrowseLocal_clicked()
{
    const QStringList chosen = UiUtility::selectDirectory(ui->leLocalPath->text());
    // An empty list means that the user cancelled, and the old path stays. Otherwise only the
    // first entry counts.
    if (chosen.isEmpty()) {
        qDebug() << "FolderSettingsDialog::on_btnBrowseLocal_clicked: Canceled local browsing";
        return;
    }
    ui->leLocalPath->setText(chosen.first());
    // The path is kept twice: localPath() reads the edit, while the cloud chooser is given the
    // copy's path. Updating only one would let them disagree.
    m_copy->setLocalPath(chosen.first());
    repaintTile();
}

// Changes the cloud path only after a chain of checks: folder type, running sync, cancelled
// chooser, unchanged choice and a path already in use. Each failed check returns before anything
// is written, so the old path stays whole.
void FolderSettingsDialog::on_btnBrowseCloud_clicked()
{
    // Folders of these two types keep their cloud path, and the click has no effect.
    if (m_copy->folderType() == 1 || m_copy->folderType() == 2)
        return;
    if (m_copy->isBusy()) {
        UiUtility::showMessageBox(tr("Error changing settings on %1").arg(m_copy->name()),
                                tr("You cannot change settings on a sync folder while a sync is running."),
                                tr("Please wait until sync is finished or inactivate folder in right click menu."),
                                false);
        return;
    }
    SelectFolderDialog chooser(SelectFolderDialog::CloudOnly, m_client, m_user, m_copy->localPath(),
                               m_copy->cloudPath(), QString(), this);
    // Set before exec(), which would otherwise make the chooser modal for the whole program. This
    // way it blocks only this dialog and the windows above it.
    chooser.setWindowModality(Qt::WindowModal);
    if (chooser.exec() != QDialog::Accepted) {
        qDebug() << "Clicked Cancel";
        return;
    }
    const QString chosen = chooser.cloudPath();
    // Compared with the copy and not the original, so a path chosen earlier in this same dialog
    // counts as the current one.
    if (chosen == m_copy->cloudPath()) {
        qDebug() << "FolderSettingsDialog: the same cloud folder was chosen again";
        return;
    }
    bool taken = false;
    // Without a user there is no folder list to compare with, and the choice is accepted
    // unchecked.
    if (m_user) {
        // The lock covers only the scan and is released at the end of this block, so the mutex is
        // not held while the message box below waits for the user.
        QMutexLocker lock(&m_user->mutex());
        for (int i = 0; i < m_user->folderCount() && !taken; ++i) {
            SyncFolder* other = m_user->folderAt(i);
            // The edited folder itself is skipped. If it is stored at A and was changed to B in
            // this dialog, A can be chosen again although m_folder still has it. Paths must match
            // exactly, including case.
            taken = other && other != m_folder && other->cloudPath() == chosen;
        }
    }
    if (taken) {
        // There is nothing to undo here, since the edit, m_cloudPath and the copy are changed only
        // after this check.
        QMessageBox::information(this, tr("Error while changing folder path"),
                                 tr("You can't have two Syncfolders with the same path\nThe path has "
                                    "been reset to old path"));
        return;
    }
    // m_cloudPath and the copy take the real path, while the edit gets a readable form of it. All
    // three have to change together.
    m_cloudPath = chosen;
    ui->leCloudPath->setText(Utility::cloudPlaceText(chosen));
    m_copy->setCloudPath(chosen);
    repaintTile();
    qDebug() << "FolderSettingsDialog: new cloud path" << chosen;
}
