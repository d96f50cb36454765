#ifndef CONFIGURATIONDOCUMENT_H
#define CONFIGURATIONDOCUMENT_H

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QList>
#include <QString>

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

// Small readings shared by the readers of configuration documents.
namespace ConfigurationDocument {

// Only the exact text "true" is true; an absent attribute is false.
inline bool isTrue(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)) == QLatin1String("true");
}

// Every "syncfolder" element at any depth, in document order.
inline QList<QDomElement> syncFolderElements(const QDomDocument& document)
{
    QList<QDomElement> out;
    const QDomNodeList nodes = document.elementsByTagName(QStringLiteral("syncfolder"));
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

// The cloud id of the folder's root, as the documents name it.
inline QString folderIdOf(SyncFolder* folder)
{
    return folder && folder->snapshot() ? folder->snapshot()->folderId() : QString();
}

inline QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace ConfigurationDocument

#endif // CONFIGURATIONDOCUMENT_H
