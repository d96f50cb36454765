/*
 * Asks where on this computer a cloud folder is to be synced. The form class builds the widgets;
 * the dialog then adds the header, picks the folder picture and proposes a path under the
 * documents folder. Proposal and Browse both end in setLocalPath, which keeps the stored path, the
 * shown path and the OK button in step. The caller reads localPath() once the dialog has been
 * accepted.
 */
#include "gui/dialogs/addnewfolderdialog.h"

#include "gui/mainwindow/appheader.h"
#include "gui/dialogs/dialogsupport.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {

// Builds the form and holds pointers to its parts. It owns none of them: the widgets hang below
// the dialog through Qt's parent chain, so the pointers are good for as long as the dialog lives.
class AddNewFolderDialog
{
public:
    QVBoxLayout* verticalLayout_2;
    QGridLayout* headerLayout;
    // The pages are numbered in the order setupUi adds them: pageOne is 0, localPathPage is 1 and
    // page is 2. The dialog shows 1, so a page added before it would shift that number.
    QStackedWidget* stackedWidget;
    QWidget* pageOne;
    QGroupBox* grbSyncFolder;
    QLabel* lblAddSyncFolder;
    QPushButton* pbAddSyncFolder;
    QGroupBox* grpFavoriteFolder;
    QLabel* label;
    QPushButton* pbAddFavoriteFolder;
    QWidget* localPathPage;
    QLabel* lblInformative;
    QLabel* lblIcon;
    QLabel* label_4;
    // Shows the chosen path but is disabled, so a path cannot be typed past the checks; it changes
    // through setLocalPath.
    QLineEdit* leLocalPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QWidget* page;

    // Puts the widget between two spacers that stretch equally, which keeps it in the middle. The
    // row has no parent yet; the caller's addLayout takes it over.
    static QHBoxLayout* centred(QWidget* widget, const char* name)
    {
        auto* row = new QHBoxLayout();
        row->setObjectName(QString::fromLatin1(name));
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        row->addWidget(widget);
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        return row;
    }

    // Needs stackedWidget to exist, since the finished page is added to it at the end.
    void setupPageOne()
    {
        // Made without a parent; adding it to the stack below gives it one, and with that an
        // owner.
        pageOne = new QWidget();
        pageOne->setObjectName(QStringLiteral("pageOne"));
        auto* verticalLayout_5 = new QVBoxLayout(pageOne);
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        auto* verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        grbSyncFolder = new QGroupBox(pageOne);
        grbSyncFolder->setObjectName(QStringLiteral("grbSyncFolder"));
        auto* syncBox = new QVBoxLayout(grbSyncFolder);
        lblAddSyncFolder = new QLabel(QStringLiteral("TextLabel"), grbSyncFolder);
        lblAddSyncFolder->setObjectName(QStringLiteral("lblAddSyncFolder"));
        syncBox->addLayout(centred(lblAddSyncFolder, "horizontalLayout_4"));
        pbAddSyncFolder = new QPushButton(QStringLiteral("PushButton"), grbSyncFolder);
        pbAddSyncFolder->setObjectName(QStringLiteral("pbAddSyncFolder"));
        pbAddSyncFolder->setDefault(false);
        syncBox->addLayout(centred(pbAddSyncFolder, "horizontalLayout_3"));
        verticalLayout->addWidget(grbSyncFolder);
        grpFavoriteFolder = new QGroupBox(pageOne);
        grpFavoriteFolder->setObjectName(QStringLiteral("grpFavoriteFolder"));
        auto* favoriteBox = new QVBoxLayout(grpFavoriteFolder);
        label = new QLabel(QStringLiteral("TextLabel"), grpFavoriteFolder);
        label->setObjectName(QStringLiteral("label"));
        // A layout in spite of its prefix; the label inside it is the field above.
        auto* lblAddFavoriteFolder = new QHBoxLayout();
        lblAddFavoriteFolder->setObjectName(QStringLiteral("lblAddFavoriteFolder"));
        lblAddFavoriteFolder->addWidget(label);
        favoriteBox->addLayout(lblAddFavoriteFolder);
        pbAddFavoriteFolder = new QPushButton(QStringLiteral("PushButton"), grpFavoriteFolder);
        pbAddFavoriteFolder->setObjectName(QStringLiteral("pbAddFavoriteFolder"));
        favoriteBox->addLayout(centred(pbAddFavoriteFolder, "horizontalLayout"));
        verticalLayout->addWidget(grpFavoriteFolder);
        verticalLayout_5->addLayout(verticalLayout);
        stackedWidget->addWidget(pageOne);
    }

    void setupLocalPathPage()
    {
        localPathPage = new QWidget();
        localPathPage->setObjectName(QStringLiteral("localPathPage"));
        auto* verticalLayout_7 = new QVBoxLayout(localPathPage);
        verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
        verticalLayout_7->setSpacing(6);
        // A margin of -1 leaves that side to Qt: the style's own margin for a layout set directly
        // on a widget, as here, and none for a layout nested in another.
        verticalLayout_7->setContentsMargins(-1, -1, -1, 9);
        auto* verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
        verticalLayout_6->setSpacing(8);
        verticalLayout_6->setContentsMargins(-1, -1, 0, -1);
        // This spacer and the two like it further down the column share the spare height, so the
        // message, the path row and the buttons spread out when the dialog grows.
        verticalLayout_6->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

        auto* horizontalLayout_8 = new QHBoxLayout();
        horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
        horizontalLayout_8->setContentsMargins(5, -1, -1, -1);
        lblInformative = new QLabel(localPathPage);
        lblInformative->setObjectName(QStringLiteral("lblInformative"));
        QFont bold(QStringLiteral("Tahoma"), 11);
        bold.setBold(true);
        lblInformative->setFont(bold);
        lblInformative->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblInformative->setWordWrap(true);
        // Shown by the form alone; the constructor replaces it in both of its cases.
        lblInformative->setText(QStringLiteral("You will find 'My music' in the Documents folder"));
        horizontalLayout_8->addWidget(lblInformative);
        lblIcon = new QLabel(localPathPage);
        lblIcon->setObjectName(QStringLiteral("lblIcon"));
        lblIcon->setMaximumSize(64, 64);
        lblIcon->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/folder_96.png")));
        // Together with the size limit above, this shrinks a larger picture to fit: the 96 pixel
        // one set by the constructor is drawn at 64 at most.
        lblIcon->setScaledContents(true);
        lblIcon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout_8->addWidget(lblIcon);
        verticalLayout_6->addLayout(horizontalLayout_8);
        verticalLayout_6->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

        auto* horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setContentsMargins(-1, -1, -1, 0);
        auto* horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        horizontalLayout_2->addLayout(horizontalLayout_5);
        verticalLayout_6->addLayout(horizontalLayout_2);

        auto* horizontalLayout_7 = new QHBoxLayout();
        horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
        horizontalLayout_7->setSpacing(6);
        horizontalLayout_7->setContentsMargins(5, 0, 5, 0);
        auto* verticalLayout_10 = new QVBoxLayout();
        verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
        label_4 = new QLabel(localPathPage);
        label_4->setObjectName(QStringLiteral("label_4"));
        label_4->setFont(QFont(QStringLiteral("Tahoma")));
        verticalLayout_10->addWidget(label_4);
        leLocalPath = new QLineEdit(localPathPage);
        leLocalPath->setObjectName(QStringLiteral("leLocalPath"));
        leLocalPath->setEnabled(false);
        leLocalPath->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        leLocalPath->setMinimumWidth(300);
        leLocalPath->setMaximumWidth(350);
        verticalLayout_10->addWidget(leLocalPath);
        horizontalLayout_7->addLayout(verticalLayout_10);
        horizontalLayout_7->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* verticalLayout_11 = new QVBoxLayout();
        verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
        // Takes the free height above the button, so Browse sits level with the line edit and not
        // with the label over it.
        verticalLayout_11->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        btnBrowse = new QPushButton(localPathPage);
        btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
        btnBrowse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        btnBrowse->setMaximumWidth(100);
        btnBrowse->setLayoutDirection(Qt::LeftToRight);
        verticalLayout_11->addWidget(btnBrowse);
        horizontalLayout_7->addLayout(verticalLayout_11);
        verticalLayout_6->addLayout(horizontalLayout_7);
        verticalLayout_6->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

        auto* horizontalLayout_6 = new QHBoxLayout();
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setContentsMargins(-1, 10, 5, -1);
        horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnOk = new QPushButton(localPathPage);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        horizontalLayout_6->addWidget(btnOk);
        // A fixed gap between the buttons, while the stretching spacer before OK pushes both to
        // the right edge.
        horizontalLayout_6->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnCancel = new QPushButton(localPathPage);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        horizontalLayout_6->addWidget(btnCancel);
        verticalLayout_6->addLayout(horizontalLayout_6);
        verticalLayout_7->addLayout(verticalLayout_6);
        stackedWidget->addWidget(localPathPage);
    }

    // The order matters: the stack has to exist before the pages are built, and the widgets have
    // to exist before retranslateUi writes to them.
    void setupUi(QDialog* dialog)
    {
        // A name already given to the dialog is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("AddNewFolderDialog"));
        dialog->resize(447, 309);
        dialog->setMaximumWidth(450);
        dialog->setModal(true);
        // With no selector in it, the rule also reaches the child widgets, which get the white
        // background unless they have a style of their own.
        dialog->setStyleSheet(QStringLiteral("background-color:#fff;"));
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        // Left empty here; the constructor puts the header, which needs the user, into cell 0, 0.
        headerLayout = new QGridLayout();
        headerLayout->setObjectName(QStringLiteral("headerLayout"));
        verticalLayout_2->addLayout(headerLayout);
        stackedWidget = new QStackedWidget(dialog);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        setupPageOne();
        setupLocalPathPage();
        page = new QWidget();
        page->setObjectName(QStringLiteral("page"));
        auto* verticalLayout_9 = new QVBoxLayout(page);
        verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
        auto* verticalLayout_8 = new QVBoxLayout();
        verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
        verticalLayout_8->setSpacing(0);
        verticalLayout_9->addLayout(verticalLayout_8);
        stackedWidget->addWidget(page);
        verticalLayout_2->addWidget(stackedWidget);
        retranslateUi(dialog);
        stackedWidget->setCurrentIndex(1);
        // Connects slots named in the on_object_signal pattern, found through the object names set
        // above. onBtnBrowseLocal does not follow that pattern, so the constructor connects it by
        // hand.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Sets the fixed texts and can be called again. It leaves out lblInformative, whose text
    // depends on the folder and is set by the constructor.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("AddNewFolderDialog", "Activate Folder"));
        grbSyncFolder->setTitle(QCoreApplication::translate("AddNewFolderDialog", "Sync Folder"));
        grpFavoriteFolder->setTitle(QCoreApplication::translate("AddNewFolderDialog", "Favorite Folder"));
        label_4->setText(QCoreApplication::translate("AddNewFolderDialog", "Choose another location"));
        btnBrowse->setText(QCoreApplication::translate("AddNewFolderDialog", "Browse"));
        btnOk->setText(QCoreApplication::translate("AddNewFolderDialog", "OK"));
        btnCancel->setText(QCoreApplication::translate("AddNewFolderDialog", "Cancel"));
    }
};

} // namespace Ui

namespace {

const QString kIconFolder = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");

// The folder picture by favourite type and sync method; empty keeps the
// form's picture.
QString iconFor(int favoriteType, int syncMethod)
{
    static const char* const favoriteIcons[] = {"folder_fav96.png", "folder_favplus96.png",
                                                "folder_FavCollab96.png"};
    // The favourite type is asked first: type 1 gives "folder_favplus96.png" whatever the sync
    // method. A type outside 0 to 2, such as -1, leaves the choice to the sync method. The range
    // check also guards the array index.
    if (favoriteType >= 0 && favoriteType <= 2)
        return QString::fromLatin1(favoriteIcons[favoriteType]);
    if (syncMethod == 0)
        return QStringLiteral("folder_96.png");
    if (syncMethod == 1)
        return QStringLiteral("folder_red_128.png");
    return QString();
}

} // namespace

// The folder must not be null: it is read at once. Its name, type and sync mode are copied into
// members, and the constructor stores no pointer to it.
AddNewFolderDialog::AddNewFolderDialog(User* user, SyncFolder* folder, QWidget* parent)
    : QDialog(parent), ui(new Ui::AddNewFolderDialog)
{
    ui->setupUi(this);
    // This is the label that later shows the folder's name, which comes from the cloud.
    DialogSupport::showAsPlainText({ui->lblInformative});
    m_name = folder->name();
    m_favoriteType = folder->favoriteType();
    m_syncMethod = folder->folderSyncMode();

    ui->headerLayout->addWidget(
        new AppHeader(4, user, tr("When activating a folder it will be synced with your computer"),
                      false, this),
        0, 0);
    ui->stackedWidget->setCurrentIndex(1);
    for (QPushButton* button : {ui->btnOk, ui->btnCancel, ui->btnBrowse}) {
        UiUtility::setButtonStyle(button, 15);
        // An alpha of 51 out of 255 makes the shadow black at 20 percent.
        UiUtility::setDropShadow(button, QColor(0, 0, 0, 51));
    }

    QString icon = iconFor(m_favoriteType, m_syncMethod);
    // A camera folder overrides the choice above, including that of a favourite, with the picture
    // that sync method 1 gets.
    if (folder->isCameraFolder())
        icon = QStringLiteral("folder_red_128.png");
    if (!icon.isEmpty()) {
        // Stretched to exactly 96 by 96, whatever the size of the source picture. With an empty
        // icon name this is skipped and the form's own picture stays.
        ui->lblIcon->setPixmap(QPixmap(kIconFolder + icon)
                                   .scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    connect(ui->btnBrowse, &QPushButton::clicked, this, &AddNewFolderDialog::onBtnBrowseLocal);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Closing a visible dialog counts as a rejection, so Cancel and the window's close button give
    // the caller the same result.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);

    // The name comes from the cloud (a share of another user, a folder that
    // another device suggests): it names a folder in the documents folder
    // only when it is one safe folder name; otherwise the user chooses.
    setLocalPath(proposedPath(m_name));
    // The proposal is empty when the name was refused. OK is then disabled, and the text has to
    // send the user to Browse.
    if (m_localPath.isEmpty()) {
        ui->lblInformative->setText(
            tr("Choose a folder on this computer for '%1' with Browse").arg(m_name));
    } else {
        ui->lblInformative->setText(
            tr("'%1' is about to get synced to your Documents folder on this computer").arg(m_name));
    }
}

AddNewFolderDialog::~AddNewFolderDialog()
{
    // Frees the holder of the pointers alone; the widgets go afterwards, when the base class
    // deletes its children.
    delete ui;
}

// Not empty after OK, which stays disabled without a path. After a cancel it can still hold the
// proposal, so the caller has to look at the dialog's result first.
QString AddNewFolderDialog::localPath() const
{
    return m_localPath;
}

// Builds the path without touching the disk: "Notes" gives the documents folder followed by
// "/Notes", whether or not that folder exists. A refused name gives an empty string.
QString AddNewFolderDialog::proposedPath(const QString& folderName)
{
    if (!DialogSupport::isSafeFolderName(folderName))
        return QString();
    return qvUserDocumentsPath() + QLatin1Char('/') + folderName;
}

// Changes to the path have to go through here; setting m_localPath alone would leave the line edit
// and the OK button showing the old state.
void AddNewFolderDialog::setLocalPath(const QString& path)
{
    m_localPath = path;
    ui->leLocalPath->setText(path);
    // Nothing to accept until there is a path.
    ui->btnOk->setEnabled(!path.isEmpty());
}

void AddNewFolderDialog::onBtnBrowseLocal()
{
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::Directory);
    // A chosen link stays the link's own path and is not replaced by its target.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    dialog.setWindowTitle(tr("Choose Directory"));
    dialog.setDirectory(qvUserDocumentsPath());
    // Cancelling the picker keeps the path from before, be it the proposal or an earlier choice.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    // The chosen folder itself becomes the sync folder; unlike in the proposal, the cloud folder's
    // name is not appended.
    if (!chosen.isEmpty())
        setLocalPath(chosen.first());
}
