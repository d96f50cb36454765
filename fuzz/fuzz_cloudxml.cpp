// Feeds arbitrary bytes, as XML, to every parser of the service's answers and
// to the folder caches that walk them, then frees everything again, so that
// the sanitizers see crashes, overflows and leaks. The bytes are parsed as
// the client parses an outside text: through the guarded parse, each kind's
// bounds in turn.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QScopedPointer>

#include <cstddef>
#include <cstdint>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfolderfavcache.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudpath.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"
#include "foundation/utils/guardedxml.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void parseElement(const QDomElement& element)
{
    delete CloudFolder::fromFolderXML(QStringLiteral("vmos"), element, nullptr);
    delete CloudFolder::fromPortsXML(QStringLiteral("vmos"), element);
    delete CloudFavoriteFolder::fromPortsXML(element);
    QScopedPointer<CloudFavoriteFolder> favorite(CloudFavoriteFolder::fromFavoriteXML(element));
    delete CloudFavoriteFolder::fromAtomEntry(element, favorite.data());
    delete CloudFileInfo::fromPortsXML(element);
    delete CloudFileInfo::fromFavoritePortsXML(element);
    delete CloudFileInfo::fromStreamXML(element);
    delete CloudFileInfo::fromAtomEntry(element);
    delete CloudFileInfo::fromAtomEntryClientTimes(element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = false;
    if (!installed) {
        qInstallMessageHandler(quiet);
        installed = true;
    }
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    for (GuardedXml::Kind kind : { GuardedXml::Kind::Answer, GuardedXml::Kind::DeviceDocument,
                                   GuardedXml::Kind::UpdateOffer }) {
        QDomDocument refused;
        GuardedXml::parse(xml, kind, &refused);
    }
    GuardedXml::check(QString::fromUtf8(xml), GuardedXml::Kind::LegacySettings);
    QDomDocument document;
    GuardedXml::parse(xml, GuardedXml::Kind::Listing, &document);
    const QDomElement top = document.documentElement();

    const QDomNodeList all = document.elementsByTagName(QStringLiteral("*"));
    for (int i = 0; i < all.size() && i < 200; ++i)
        parseElement(all.at(i).toElement());
    parseElement(top);

    CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), document);
    CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), top);
    CloudFolderCache::addFileInfosFromAtom(top);
    if (CloudFolder* first = CloudFolderCache::find(top.attribute(QStringLiteral("id"))))
        CloudFolderCache::renameFolder(first->id(), QStringLiteral("renamed"));
    CloudFolderCache::clear();

    CloudFolderFavCache::updateFromFavoritesXML(QStringLiteral("fav"), top);
    CloudFolderFavCache::addEntriesFromAtom(top, QStringLiteral("F"), top.attribute(QStringLiteral("id")));
    CloudFolderFavCache::clear();

    CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("Favorites"), top);
    CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("vmos"), top);
    CloudSelectFolderCache::addFileInfosFromAtom(top);
    CloudSelectFolderCache::clear();

    CloudProfile::instance()->readLoginResponse(xml);
    QString sysname;
    CloudProfile::instance()->updateDriveFromXML(xml, sysname);
    CloudProfile::instance()->clear();

    CloudPath path(QString::fromUtf8(xml));
    path.splitSegments();
    return 0;
}
