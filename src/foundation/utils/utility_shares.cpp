/*
 * Turns the service's share data into the client's plain structures and gives the texts and icons
 * for access levels. The XML readers nest: an invite and a favourite both hand their inner element
 * to webShareFromXml. Missing attributes become empty strings, not errors. A share can also come
 * from a typed or pasted link, which yields no more than an owner, a name and sometimes an id.
 * Access texts and icons come from one table, searched by access word or read by index.
 */
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QDomElement>

// The quoted letters are literal text. A value in another shape, for example one with
// milliseconds, gives an invalid date.
static const QString kShareTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// The service names avatars by their document path; only the id is kept.
static QString avatarId(QString value)
{
    // The path goes first, the slashes after it: "v1/documents/12/" becomes "12/" and then "12".
    // With the slashes gone first, the path would no longer match.
    if (!value.isEmpty())
        value.remove(QStringLiteral("v1/documents/")).remove(QLatin1Char('/'));
    return value;
}

Utility::WebShare Utility::webShareFromXml(const QDomElement& element)
{
    WebShare share;
    share.id = element.attribute(QStringLiteral("id"));
    share.sharingUser.userId = element.attribute(QStringLiteral("userId"));
    share.sharingUser.userName = element.attribute(QStringLiteral("sharingUsername"));
    share.sharingUser.firstName = element.attribute(QStringLiteral("sharingUserFirstName"));
    share.sharingUser.lastName = element.attribute(QStringLiteral("sharingUserLastName"));
    share.sharingUser.avatar = avatarId(element.attribute(QStringLiteral("sharingUserAvatar")));
    share.name = element.attribute(QStringLiteral("name"));
    share.description = element.attribute(QStringLiteral("description"));
    share.password = element.attribute(QStringLiteral("password"));
    share.url = element.attribute(QStringLiteral("url"));
    share.access = element.attribute(QStringLiteral("access"));
    // Set whatever the attributes hold. parseWebShareLink leaves this flag at its default.
    share.valid = true;
    share.created = QDateTime::fromString(element.attribute(QStringLiteral("created")), kShareTimeFormat);

    // The first child node alone decides between a folder share and a document share. Without a
    // child the node name is empty, and neither set of fields is filled.
    const QDomNode first = element.firstChild();
    const QDomElement shared = first.toElement();
    if (first.nodeName() == QLatin1String("folder")) {
        share.folderName = shared.attribute(QStringLiteral("name"));
        share.folderId = shared.attribute(QStringLiteral("id"));
        share.documentId.clear();
    } else if (first.nodeName() == QLatin1String("document")) {
        share.documentName = shared.attribute(QStringLiteral("name"));
        share.documentFolderId = shared.attribute(QStringLiteral("folder"));
        share.documentId = shared.attribute(QStringLiteral("id"));
    }
    return share;
}

Utility::Favorite Utility::favoriteFromXml(const QDomElement& element)
{
    Favorite favorite;
    favorite.id = element.attribute(QStringLiteral("id"));
    favorite.name = element.attribute(QStringLiteral("name"));
    favorite.password = element.attribute(QStringLiteral("password"));
    favorite.folderId = element.attribute(QStringLiteral("folder_id"));
    favorite.created = QDateTime::fromString(element.attribute(QStringLiteral("created")), kShareTimeFormat);
    favorite.access = element.attribute(QStringLiteral("access"));
    // This replaces the whole nested share, so it has to come before the owner's name is set
    // below.
    favorite.webShare = webShareFromXml(element.firstChild().toElement());
    // The favourite's own spelling of the owner's name wins.
    favorite.webShare.sharingUser.userName = element.attribute(QStringLiteral("sharingUserName"));
    return favorite;
}

Utility::WebShareInvite Utility::webShareInviteFromXml(const QDomNode& node)
{
    WebShareInvite invite;
    // The children may come in either order and unknown ones are skipped; of two with the same
    // name the later one wins.
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() == QLatin1String("webshare"))
            invite.webShare = webShareFromXml(child.toElement());
        else if (child.nodeName() == QLatin1String("message"))
            invite.message = child.toElement().text();
    }
    return invite;
}

Utility::SharingUser Utility::shareUserFromAtomEntry(const QDomElement& entry)
{
    SharingUser user;
    for (QDomElement child = entry.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // The tag name includes its prefix as written, so an entry that binds the same namespaces
        // to other prefixes matches nothing here.
        const QString tag = child.tagName();
        if (tag == QLatin1String("atom:title")) {
            user.userName = child.text();
        } else if (tag == QLatin1String("dc:user")) {
            user.userId = child.text();
        } else if (tag == QLatin1String("ni:avatar")) {
            user.avatar = avatarId(child.text());
        } else if (tag == QLatin1String("atom:author")) {
            // The author's fields lie one level deeper. The full atom:name text goes into
            // firstName, and lastName is not filled.
            for (QDomElement part = child.firstChildElement(); !part.isNull();
                 part = part.nextSiblingElement()) {
                if (part.tagName() == QLatin1String("atom:name"))
                    user.firstName = part.text();
                else if (part.tagName() == QLatin1String("atom:email"))
                    user.email = part.text();
            }
        }
    }
    return user;
}

// Splits what follows the share root. "#user1/ws/a%20b" gives the user "user1" and "a b" as both
// id and name; "user1/Trip%20photos" gives the name "Trip photos" and sets no id. A link with
// another root returns a default share.
Utility::WebShare Utility::parseWebShareLink(const QString& link)
{
    WebShare share;
    const QString root = QV_WEBSHARE_ROOT;
    QString plainRoot = root;
    plainRoot.replace(QStringLiteral("https://"), QStringLiteral("http://"));

    QString rest;
    // The prefix is matched, and taken off, without regard to case; a
    // plain-scheme link stands for the secure one.
    if (link.startsWith(root, Qt::CaseInsensitive))
        rest = link.mid(root.size());
    else if (link.startsWith(plainRoot, Qt::CaseInsensitive))
        rest = link.mid(plainRoot.size());
    else
        return share;

    // The parts are read with value(), which gives an empty string past the end, so a link that
    // stops after the user name stays within the list.
    const QStringList parts = rest.split(QLatin1Char('/'));
    QString user = parts.value(0);
    if (user.startsWith(QLatin1Char('#')))
        user.remove(0, 1);

    QString shareText;
    const QString second = parts.value(1);
    if (second == QLatin1String("ws") || second == QLatin1String("webshare")) {
        shareText = parts.value(2);
        share.id = QString(shareText).replace(QStringLiteral("%20"), QStringLiteral(" "));
    } else {
        shareText = second;
    }
    // Spaces are the one escape decoded here; other percent sequences stay as they are.
    share.sharingUser.userName = user.replace(QStringLiteral("%20"), QStringLiteral(" "));
    share.name = shareText.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return share;
}

namespace {
struct AccessLevel {
    const char* access;
    const char* text;
    const char* icon;
};
// The order counts: shareTypeText takes a row number, so 0 is "Webshare" and 2 is "Collaborate".
// Moving a row changes what a given index means.
const AccessLevel kAccessLevels[] = {
    {"read", "Webshare", ":/quorvel/resources/Icons for Quorvel/folder_webshare_96.png"},
    {"create", "Webshare+ (Upload activated)",
     ":/quorvel/resources/Icons for Quorvel/folder_webshareplus96.png"},
    {"update", "Collaborate", ":/quorvel/resources/Icons for Quorvel/folder_col96.png"},
};
// Compares exactly, including case. The result points into the static table, so it stays valid and
// is not to be freed; an unknown word gives null, which the callers turn into an empty string.
const AccessLevel* accessLevel(const QString& access)
{
    for (const AccessLevel& level : kAccessLevels) {
        if (access == QLatin1String(level.access))
            return &level;
    }
    return nullptr;
}
} // namespace

QString Utility::accessLevelText(const QString& access)
{
    const AccessLevel* level = accessLevel(access);
    return level ? QString::fromUtf8(level->text) : QString();
}

QString Utility::shareTypeText(int index)
{
    // The bound follows the table's size, so a new row is reachable without a change here.
    if (index < 0 || index >= int(sizeof(kAccessLevels) / sizeof(kAccessLevels[0])))
        return QString();
    return QString::fromUtf8(kAccessLevels[index].text);
}

QString Utility::accessLevelIcon(const QString& access)
{
    const AccessLevel* level = accessLevel(access);
    return level ? QString::fromUtf8(level->icon) : QString();
}
