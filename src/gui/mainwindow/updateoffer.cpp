/*
 * Turns the service's version document into an offer and compares version numbers. A document that
 * GuardedXml refuses, or one without a revision, gives an offer with an empty version, which
 * isValid reports as false.
 */
#include "gui/mainwindow/updateoffer.h"

#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QStringList>

UpdateOffer UpdateOffer::fromVersionDocument(const QByteArray& document)
{
    UpdateOffer offer;
    QDomDocument dom;
    if (!GuardedXml::parse(document, GuardedXml::Kind::UpdateOffer, &dom))
        return offer;
    const QDomNodeList revisions = dom.documentElement().elementsByTagName(QStringLiteral("revision"));
    if (revisions.isEmpty())
        return offer;
    const int last = revisions.count() - 1;
    const QDomElement revision = revisions.at(last).toElement();
    offer.version = revision.attribute(QStringLiteral("version"));
    offer.downloadUrl = revision.text().trimmed();
    offer.sha256 = revision.attribute(QStringLiteral("sha256")).trimmed().toLower();
    const QDomNodeList descriptions = dom.documentElement().elementsByTagName(QStringLiteral("description"));
    // With three revisions and two descriptions, last is 2 and the description stays empty; the
    // offer remains valid.
    if (last < descriptions.count())
        offer.description = descriptions.at(last).toElement().text();
    return offer;
}

bool UpdateOffer::isNewer(const QString& version, const QString& running)
{
    const QStringList offered = version.split(QLatin1Char('.'));
    const QStringList current = running.split(QLatin1Char('.'));
    if (offered.size() != 3 || current.size() != 3)
        return false;
    // The first differing part decides, compared as a number and not as text: 1.10.0 is newer than
    // 1.9.5 because 10 exceeds 9. Equal versions run through the loop and give false.
    for (int i = 0; i < 3; ++i) {
        const int a = offered.at(i).toInt();
        const int x = current.at(i).toInt();
        if (x != a)
            return x < a;
    }
    return false;
}
