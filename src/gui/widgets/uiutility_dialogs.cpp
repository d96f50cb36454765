#include "gui/widgets/uiutility.h"

#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTreeView>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}
} // namespace

bool UiUtility::showMessageBox(const QString &title, const QString &text, const QString &informativeText,
                             bool withCancel)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    // Styled before the buttons exist, so OK and Cancel keep the toolkit's
    // own captions.
    setMessageBoxStyle(&box);
    if (!withCancel) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

int UiUtility::showSyncFolderAddedMessage(const QString &folderName)
{
    QMessageBox box;
    box.setWindowTitle(tr("Added a new Sync Folder"));
    box.setIconPixmap(Utility::cachedPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/share68.png"))
                          .scaled(68, 68, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Successfully added %1 as a new Sync Folder").arg(folderName));
    box.setInformativeText(tr("Do you want to share the Sync Folder?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    setMessageBoxStyle(&box);
    return box.exec();
}

QString UiUtility::existingStartFolder(const QString &folder)
{
    // A proposed folder that does not exist (a "Documents" folder the
    // desktop never made) would open the chooser on nothing, with Choose
    // greyed out: its nearest existing parent is shown instead.
    QString path = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

namespace {
// A folder chooser that shows folders only and returns links as they are,
// in the detail view, wide enough for the whole of its date column.
struct FolderDialog : QFileDialog {
    explicit FolderDialog(const QString &startFolder)
        : QFileDialog(nullptr, tr("Choose Directory"), UiUtility::existingStartFolder(startFolder))
    {
        setFileMode(QFileDialog::Directory);
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        setViewMode(QFileDialog::Detail);
        resize(780, 460);
        if (auto *view = findChild<QTreeView *>(QStringLiteral("treeView"))) {
            view->header()->setMinimumSectionSize(60);
            view->header()->resizeSection(0, 330);
            view->header()->resizeSection(3, 170);
        }
    }
};
} // namespace

QString UiUtility::chooseDirectory(const QString &startFolder)
{
    FolderDialog dialog(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList UiUtility::selectDirectory(const QString &startFolder)
{
    FolderDialog dialog(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}
