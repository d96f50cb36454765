#include "utils/utility.h"

#include <QDomElement>

Utility::WebShare Utility::webShareFromXml(const QDomElement& element)
{
    WebShare share;
    auto value = [&element](const char* name) { return element.attribute(QLatin1String(name)); };
    share.id = value("id");
    share.sharingUser.userId = value("userId");
    share.sharingUser.userName = value("sharingUsername");
    share.sharingUser.firstName = value("sharingUserFirstName");
    share.sharingUser.lastName = value("sharingUserLastName");
    share.sharingUser.avatar = value("sharingUserAvatar");
    share.name = value("name");
    share.description = value("description");
    share.password = value("password");
    share.url = value("url");
    share.access = value("access");
    if (!share.sharingUser.avatar.isEmpty()) {
        share.sharingUser.avatar.remove(QStringLiteral("v1/documents/"));
        share.sharingUser.avatar.remove(QLatin1Char('/'));
    }
    share.valid = true;
    share.created = QDateTime::fromString(value("created"), QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));

    const QDomNode first = element.firstChild();
    const QDomElement target = first.toElement();
    if (first.nodeName() == QLatin1String("folder")) {
        share.folderName = target.attribute(QStringLiteral("name"));
        share.folderId = target.attribute(QStringLiteral("id"));
        share.documentId.clear();
    } else if (first.nodeName() == QLatin1String("document")) {
        share.documentName = target.attribute(QStringLiteral("name"));
        share.documentFolderId = target.attribute(QStringLiteral("folder"));
        share.documentId = target.attribute(QStringLiteral("id"));
    }
    return share;
}

Utility::WebShareInvite Utility::webShareInviteFromXml(const QDomNode& node)
{
    WebShareInvite invite;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() == QLatin1String("webshare"))
            invite.webShare = webShareFromXml(child.toElement());
        else if (child.nodeName() == QLatin1String("message"))
            invite.message = child.toElement().text();
    }
    return invite;
}
