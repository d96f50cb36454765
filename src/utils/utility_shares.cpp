// Readers of the service's share and invitation elements.

#include "utils/utility.h"

#include <QDomElement>
#include <QDomNode>

// A missing attribute reads as an empty string, and so do the attributes of a node that is not an
// element, because toElement() then gives a null element. The valid flag is set in either case.
Utility::WebShare Utility::webShareFromXml(const QDomNode &node)
{
    const QDomElement element = node.toElement();
    WebShare share;
    share.id = element.attribute(QStringLiteral("id"));
    share.sharingUser.userId = element.attribute(QStringLiteral("userId"));
    share.sharingUser.userName = element.attribute(QStringLiteral("sharingUsername"));
    share.sharingUser.firstName = element.attribute(QStringLiteral("sharingUserFirstName"));
    share.sharingUser.lastName = element.attribute(QStringLiteral("sharingUserLastName"));
    QString avatar = element.attribute(QStringLiteral("sharingUserAvatar"));
    // The avatar arrives as a document path and is cut down to the bare id: "v1/documents/77/"
    // loses its prefix, then its slash, and leaves "77".
    if (!avatar.isEmpty()) {
        avatar.remove(QStringLiteral("v1/documents/"));
        avatar.remove(QLatin1Char('/'));
    }
    share.sharingUser.avatar = avatar;
    share.name = element.attribute(QStringLiteral("name"));
    share.description = element.attribute(QStringLiteral("description"));
    share.password = element.attribute(QStringLiteral("password"));
    share.url = element.attribute(QStringLiteral("url"));
    share.access = element.attribute(QStringLiteral("access"));
    share.valid = true;
    share.created = QDateTime::fromString(element.attribute(QStringLiteral("created")),
                                          QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));

    // The first child alone decides whether the share is of a folder or a document; later siblings
    // are not looked at. With another first child, both groups of fields keep their defaults.
    const QDomNode first = node.firstChild();
    const QDomElement item = first.toElement();
    if (first.nodeName() == QLatin1String("folder")) {
        share.folderName = item.attribute(QStringLiteral("name"));
        share.folderId = item.attribute(QStringLiteral("id"));
        share.documentId.clear();
    } else if (first.nodeName() == QLatin1String("document")) {
        share.documentName = item.attribute(QStringLiteral("name"));
        share.documentFolderId = item.attribute(QStringLiteral("folder"));
        share.documentId = item.attribute(QStringLiteral("id"));
    }
    return share;
}

Utility::WebShareInvite Utility::webShareInviteFromXml(const QDomNode &node)
{
    WebShareInvite invite;
    // Children may come in either order, and a repeated element overwrites the earlier one.
    // Without a "webshare" child the share keeps its default values.
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() == QLatin1String("webshare"))
            invite.webShare = webShareFromXml(child);
        else if (child.nodeName() == QLatin1String("message"))
            invite.message = child.toElement().text();
    }
    return invite;
}
