/*
 * Keeps a cloud folder's path inside a tree item and derives names and child paths from it by
 * splitting and joining at "/".
 */
#include "gui/dialogs/filefoldertreeitem.h"

FileFolderTreeItem::FileFolderTreeItem(const QString& text, const QString& path,
                                       const QString& folderId)
    : QTreeWidgetItem(0), m_path(path), m_folderId(folderId)
{
    setText(0, text);
}

FileFolderTreeItem::~FileFolderTreeItem() = default;

QString FileFolderTreeItem::folderName() const
{
    return m_path.split(QLatin1Char('/')).last();
}

FileFolderTreeItem* FileFolderTreeItem::childByName(const QString& name) const
{
    for (int i = 0; i < childCount(); ++i) {
        // The cast is unchecked, so children of this item must be FileFolderTreeItem objects too.
        auto* item = static_cast<FileFolderTreeItem*>(child(i));
        if (item->folderName() == name)
            return item;
    }
    return nullptr;
}

void FileFolderTreeItem::setFolderName(const QString& name)
{
    // "/a/b" renamed to "c" becomes "/a/c". The text shown in the tree is separate and stays as it
    // was.
    m_path = m_path.left(m_path.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + name;
}

QString FileFolderTreeItem::childPath(const QString& parentPath, const QString& name)
{
    return parentPath.endsWith(QLatin1Char('/')) ? parentPath + name
                                                  : parentPath + QLatin1Char('/') + name;
}
