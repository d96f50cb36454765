/*
 * Lets the user choose a local folder, a cloud folder or a pair of both, depending on the mode.
 * The constructor connects the trees and the client's signals, sets up the local tree unless only
 * a cloud folder is wanted, and then starts the cloud tree. localPath() and cloudPath() read the
 * current row of their tree, so the choice lives in the trees and the labels merely display it.
 * onOK() checks that choice against a table and then against existing pairings, and the dialog is
 * accepted only if both let it through.
 */
#include "gui/dialogs/selectfolderdialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/selectfolderdialog_form.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudselectfoldercache.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/resolvepathrequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// The order of steps matters: the form must exist before any widget is touched, the directory
// model before onDirModelLoaded() uses it, and the cloud tree must be emptied before
// buildCloudRoots(). The opener's local path is kept in m_pairLocalPath only for a pair.
SelectFolderDialog::SelectFolderDialog(int mode, QuorvelUnthreaded* client, User* user,
                                       QString localPath, QString cloudPath, QString language,
                                       QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::SelectFolderDialog),
      m_mode(mode),
      m_client(client),
      m_user(user),
      m_cloudPath(cloudPath),
      m_language(language),
      m_pairLocalPath(mode == FolderPair ? localPath : QString()),
      m_requests(client)
{
    ui->setupUi(this);
    DialogSupport::showAsPlainText({ui->localPathLabel, ui->cloudPathLabel});

    // Spanish and German get more room. With "de", a caption 100 pixels wide may take up to 145,
    // while one 160 pixels wide raises the limit to 162.
    const int captionWidth =
        (language == QLatin1String("es") || language == QLatin1String("de")) ? 145 : 120;
    // Never narrower than the caption itself in the font at hand.
    for (QLabel* caption : {ui->label_2, ui->label})
        caption->setMaximumWidth(
            qMax(captionWidth, caption->fontMetrics().horizontalAdvance(caption->text()) + 2));
    DialogSupport::styleHeaderStrip(ui->headerLayoutWidget, ui->headerLabel, QStringLiteral("QWidget"));

    connect(ui->cancelButton, &QPushButton::clicked, this, &SelectFolderDialog::onCancel);
    connect(ui->okButton, &QPushButton::clicked, this, &SelectFolderDialog::onOK);
    connect(ui->newRemoteFolderButton, &QPushButton::clicked, this,
            &SelectFolderDialog::onNewRemoteFolder);
    connect(ui->newLocalFolderButton, &QPushButton::clicked, this,
            &SelectFolderDialog::onNewLocalFolder);
    connect(ui->treeWidgetFileList, &QTreeWidget::itemExpanded, this, &SelectFolderDialog::onExpanding);
    // itemChanged is also emitted when the program itself changes a row, not only when the user
    // edits one, so onItemChanged() runs in both cases.
    connect(ui->treeWidgetFileList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { onItemChanged(item); });
    connect(ui->treeWidgetFileList, &QTreeWidget::clicked, this, &SelectFolderDialog::onCloudClicked);
    connect(ui->treeWidgetFileList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { onCurrentCloudItemChanged(current); });
    connect(ui->treeViewFileListan, &QTreeView::clicked, this, &SelectFolderDialog::onFolderClicked);
    connect(ui->treeViewFileListan, &QTreeView::expanded, this, &SelectFolderDialog::onLocalListExpanded);
    // These signals belong to the client and arrive for whatever it emits, whoever asked. Qt drops
    // the connections when either side is destroyed.
    connect(client, &QuorvelUnthreaded::selectFolderXML, this, &SelectFolderDialog::onFolderLoaded);
    connect(client, &QuorvelUnthreaded::folderRenamed, this, &SelectFolderDialog::onFolderRenamed);
    connect(client, &QuorvelUnthreaded::folderXMLFailed, this, &SelectFolderDialog::onFolderXMLFailed);
    connect(client, &QuorvelUnthreaded::renameFailed, this, &SelectFolderDialog::onRenameFailed);

    ui->treeViewFileListan->show();
    ui->treeWidgetFileList->show();
    if (mode == LocalOnly) {
        ui->remoteLoadingLabel->hide();
    } else {
        ui->treeWidgetFileList->hide();
        ui->remoteLoadingLabel->show();
        if (mode == CloudOnly)
            ui->localLoadingLabel->hide();
    }

    if (mode != CloudOnly) {
        ui->treeViewFileListan->hide();
        m_dirModel = new QFileSystemModel(this);
        ui->localLoadingLabel->show();
        // Lists folders only, and without QDir::Hidden the hidden ones are left out.
        m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        m_dirModel->setRootPath(QStringLiteral("/"));
        // Called directly instead of waiting for a signal of the model. QFileSystemModel lists
        // folders in a thread of its own, but index() can give the row of an existing path before
        // its neighbours are listed.
        onDirModelLoaded(localPath);
    }

    // Comes after onDirModelLoaded(), so where both write the local path label, the text set here
    // is the one that stays.
    loadPathInformation(localPath);

    // The cache is reached through static calls and is not tied to this dialog, so entries from an
    // earlier opening are dropped before the roots are built.
    CloudSelectFolderCache::clear();
    ui->treeWidgetFileList->clear();
    ui->treeWidgetFileList->setColumnCount(1);
    buildCloudRoots();

    // Only the opener gives the local folder of a pair; choosing one alone
    // needs the local tree.
    ui->localTabWidget->setVisible(mode == LocalOnly);
}

SelectFolderDialog::~SelectFolderDialog()
{
    delete ui;
}

void SelectFolderDialog::onDirModelLoaded(QString localPath)
{
    if (m_mode == CloudOnly)
        return;
    ui->localLoadingLabel->hide();
    ui->treeViewFileListan->show();
    // The model has to be set first: setting it resets the view's current row, and the columns
    // hidden below do not exist until then.
    ui->treeViewFileListan->setModel(m_dirModel);
    // Without a path from the opener the tree starts at the user's home folder.
    const QString shown = localPath.isEmpty() ? QDir::homePath() : localPath;
    ui->treeViewFileListan->setCurrentIndex(m_dirModel->index(shown));
    ui->localPathLabel->setText(shown);
    // Columns 1 to 3 hold size, type and date; only the name in column 0 stays.
    for (int column = 1; column <= 3; ++column)
        ui->treeViewFileListan->hideColumn(column);
    // Expanding the row also triggers onLocalListExpanded(), which scrolls it to the top.
    ui->treeViewFileListan->expand(ui->treeViewFileListan->currentIndex());
}

void SelectFolderDialog::onFolderClicked(QModelIndex)
{
    // The clicked index is not needed, because a click has already made its row the current one,
    // which is what localPath() reads.
    ui->localPathLabel->setText(replaceDriveName(localPath(true), false));
}

void SelectFolderDialog::onLocalListExpanded(QModelIndex index)
{
    // Moving the opened folder to the top leaves the rest of the view for its subfolders.
    ui->treeViewFileListan->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void SelectFolderDialog::loadPathInformation(QString localPath)
{
    switch (m_mode) {
    case CloudOnly:
        ui->cloudTabWidget->setEnabled(true);
        ui->localTabWidget->setEnabled(false);
        setWindowTitle(tr("Select a remote folder"));
        ui->cloudPathLabel->setText(m_cloudPath.contains(QLatin1String("vmos://"))
                                        ? replaceDriveName(m_cloudPath, true)
                                        : m_cloudPath);
        ui->localPathLabel->setText(localPath);
        m_selectOpenerPath = true;
        break;
    case LocalOnly:
        ui->cloudTabWidget->setEnabled(false);
        ui->localTabWidget->setEnabled(true);
        setWindowTitle(tr("Select a local folder"));
        if (m_cloudPath.contains(QLatin1String("vmos://"))) {
            ui->cloudPathLabel->setText(replaceDriveName(m_cloudPath, true));
            ui->localPathLabel->setText(localPath);
        } else if (m_cloudPath.contains(QLatin1String("Favorites://"))) {
            // Cuts the prefix from the member itself, not just from the label, so later readers of
            // m_cloudPath no longer see it. The local label is left as it was.
            m_cloudPath.remove(QStringLiteral("Favorites://"));
            ui->cloudPathLabel->setText(m_cloudPath);
        } else {
            ui->cloudPathLabel->setText(m_cloudPath);
            ui->localPathLabel->setText(localPath);
        }
        break;
    default:
        setWindowTitle(tr("Select Folders to be Synchronized"));
        break;
    }
}

// Prepares a path for display only. A cloud path is converted first, so the limit counts the text
// actually shown: 70 characters stay whole, while 90 become the first 70 plus three dots. The
// parameter is a copy, so the caller's path keeps its full length.
QString SelectFolderDialog::replaceDriveName(QString driveName, bool remote)
{
    if (remote)
        driveName = Utility::cloudPlaceText(driveName);
    if (driveName.size() > 70)
        driveName = driveName.left(70) + QStringLiteral("...");
    return driveName;
}

// Gives an empty string when there is no local tree or no current row, which onOK() reports as a
// missing folder. With raw set, the label is left alone.
QString SelectFolderDialog::localPath(bool raw)
{
    if (!m_dirModel)
        return QString();
    const QModelIndex index = ui->treeViewFileListan->currentIndex();
    if (!index.isValid())
        return QString();
    const QString path = QFileInfo(m_dirModel->filePath(index)).absoluteFilePath();
    if (!raw)
        ui->localPathLabel->setText(replaceDriveName(path, false));
    return path;
}

QString SelectFolderDialog::cloudPath()
{
    FileFolderTreeItem* item = currentCloudItem();
    const QString path = item ? item->path() : QString();
    ui->cloudPathLabel->setText(replaceDriveName(path, true).remove(QStringLiteral("Favorites://")));
    return path;
}

void SelectFolderDialog::onOK()
{
    struct Check
    {
        // One row can serve several modes: a mode with value 2 matches rows in which bit 4 is set.
        int modes;  // bit per mode
        bool (*failed)(const QString& local, const QString& cloud);
        // QT_TR_NOOP only marks the texts for translation; tr() looks them up when a message is
        // shown, so this static table stays valid after a change of language.
        const char* title;
        const char* text;
    };
    // The first failing row wins, so the test for both paths missing must stand before the tests
    // for a single one; otherwise an empty pair would be reported as a missing local folder only.
    static const Check checks[] = {
        {1 << FolderPair, [](const QString& l, const QString& c) { return l.isEmpty() && c.isEmpty(); },
         QT_TR_NOOP("Select Folders to be Synchronized"),
         QT_TR_NOOP("Please select a local and a remote folder")},
        {1 << FolderPair, [](const QString& l, const QString&) { return l.isEmpty(); },
         QT_TR_NOOP("Missing Local folder path"),
         QT_TR_NOOP("Please select a local folder in the \"Local Folders\" view")},
        {1 << FolderPair | 1 << CloudOnly, [](const QString&, const QString& c) { return c.isEmpty(); },
         QT_TR_NOOP("Missing Cloud folder path"),
         QT_TR_NOOP("Please select a valid Quorvel folder in the \"Cloud Drive\" view")},
        {1 << FolderPair | 1 << CloudOnly,
         [](const QString&, const QString& c) { return c == QLatin1String("vmos://"); },
         QT_TR_NOOP("Can't choose Cloud Drive"),
         QT_TR_NOOP("Please select a valid Quorvel folder in the \"Cloud Drive\" view")},
        {1 << FolderPair | 1 << CloudOnly,
         [](const QString&, const QString& c) { return c == QLatin1String("Favorites://"); },
         QT_TR_NOOP("Can't choose 'Following'"),
         QT_TR_NOOP("Please select a valid folder in the \"Following\" view")},
        {1 << LocalOnly, [](const QString& l, const QString&) { return l.isEmpty(); },
         QT_TR_NOOP("Missing Local folder path"),
         QT_TR_NOOP("Please select a local folder in the \"Local folders\" view")},
    };
    for (const Check& check : checks) {
        if (!(check.modes & (1 << m_mode)))
            continue;
        // Each check reads the current choice afresh.
        if (check.failed(localPath(true), m_mode == LocalOnly ? QString() : cloudPath())) {
            showMessageBox(tr(check.title), tr(check.text));
            return;
        }
    }
    // The chooser stays open on a cloud folder that is paired already,
    // or holds or lies in one that is, and says which folder pairs it.
    const QString refusal = pairingRefusal(currentCloudItem());
    if (!refusal.isEmpty()) {
        showMessageBox(FolderPairingRule::refusalTitle(), refusal);
        return;
    }
    CloudSelectFolderCache::clear();
    accept();
}

void SelectFolderDialog::onCancel()
{
    // The cancel mark is set before the cache is emptied, so a loader that heeds it is told first.
    m_loadingThread.setCancelled(true);
    CloudSelectFolderCache::clear();
    reject();
}

bool SelectFolderDialog::showMessageBox(QString windowTitle, QString informationLabel,
                                        bool cancelButton)
{
    QMessageBox box;
    box.setWindowTitle(windowTitle);
    box.setText(informationLabel);
    box.setStyleSheet(SelectFolderStyles::boxSheet(QStringLiteral("QMessageBox")));
    box.setStandardButtons(cancelButton ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    // True means OK. With OK as the only button, Esc counts as OK too, so the answer matters only
    // when Cancel is offered. exec() runs its own event loop, so client signals can still reach
    // the dialog while the box is open.
    return box.exec() == QMessageBox::Ok;
}

void SelectFolderDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
