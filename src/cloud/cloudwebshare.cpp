/*
 * Turns one share element into a record: the constructor sets defaults, the attributes overwrite
 * the share's own fields, and the first child tells what is shared. Fields the element does not
 * carry, such as the user name, keep their defaults.
 */
#include "cloud/cloudwebshare.h"

#include <QDebug>

CloudWebShare::CloudWebShare()
    : m_access(QStringLiteral("read")),
      m_settingsChanged(false),
      m_isFolder(true),
      m_noSyncFolder(false)
{
}

CloudWebShare* CloudWebShare::parseWebShareElement(QDomElement element)
{
    auto* share = new CloudWebShare;
    share->setId(element.attribute(QStringLiteral("id")));
    share->setUserId(element.attribute(QStringLiteral("userId")));
    share->setName(element.attribute(QStringLiteral("name")));
    share->setDescription(element.attribute(QStringLiteral("description")));
    share->setPassword(element.attribute(QStringLiteral("password")));
    // An absent attribute replaces the constructor's "read" with an empty text.
    share->setAccess(element.attribute(QStringLiteral("access")));
    // The clock time as the service wrote it, without a zone conversion.
    share->setCreated(QDateTime::fromString(element.attribute(QStringLiteral("created")),
                                            QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));

    // Only the first child counts. If it is neither folder nor document, the target stays empty
    // and the record remains a folder share.
    const QDomNode child = element.firstChild();
    if (child.isNull()) {
        qDebug() << "Child is null!";
        return share;
    }
    const QDomElement target = child.toElement();
    if (child.nodeName() == QLatin1String("folder")) {
        share->setTargetName(target.attribute(QStringLiteral("name")));
        share->setFolderId(target.attribute(QStringLiteral("id")));
        share->setIsFolder(true);
    } else if (child.nodeName() == QLatin1String("document")) {
        share->setTargetName(target.attribute(QStringLiteral("name")));
        // Here the id attribute names the document, so the folder id comes from the folder
        // attribute.
        share->setFolderId(target.attribute(QStringLiteral("folder")));
        share->setDocumentId(target.attribute(QStringLiteral("id")));
        share->setIsFolder(false);
    }
    return share;
}
