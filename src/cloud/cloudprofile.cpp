/*
 * Reads the service's login and drive answers into one process-wide profile, which owns its
 * drives. A login answer fills the value map and appends drives; a later drive answer refreshes
 * the drive with the matching sysname in place, or adds one. Lookups hand out plain pointers into
 * that set, and clear() ends their life. One recursive mutex guards it all, so an operation
 * holding it can call another that locks it again.
 */
#include "cloud/cloudprofile.h"

#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QMutexLocker>

#include "cloud/cloudxml.h"

// -------------------------------------------------------------------- CloudDrive

void CloudDrive::setMaxFileSize(qint64 size)
{
    // Only exactly 157286400 is kept. A text that is not a number arrives here as 0 and so gives
    // the default, 2147483648.
    m_maxFileSize = size == smallMaxFileSize() ? size : defaultMaxFileSize();
}

bool CloudDrive::isSpecialFolderName(const QString& segment)
{
    Q_UNUSED(segment)
    return false;
}

void CloudDrive::readFromXML(const QDomElement& element)
{
    // Fields whose element is missing keep their value, so a partial answer can refresh an
    // existing drive. An empty name, sysname or system is ignored too, while the other fields are
    // overwritten even by an empty text; a size then becomes 0.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QString name = node.nodeName();
        const QString text = node.toElement().text();
        if (name == QLatin1String("driveId")) {
            setId(text);
        } else if (name == QLatin1String("ownerId")) {
            m_ownerId = text;
        } else if (name == QLatin1String("folderId")) {
            m_folderId = text;
        } else if (name == QLatin1String("name")) {
            if (!text.isEmpty())
                m_name = text;
        } else if (name == QLatin1String("sysname")) {
            if (!text.isEmpty())
                m_sysname = text;
        } else if (name == QLatin1String("system")) {
            if (!text.isEmpty())
                m_system = text;
        } else if (name == QLatin1String("currentSize")) {
            m_currentSize = text.toLongLong();
        } else if (name == QLatin1String("quotaLimit")) {
            m_quotaLimit = text.toLongLong();
        } else if (name == QLatin1String("readLocked")) {
            // Only the exact text "true" locks; "TRUE" or "1" reads as unlocked.
            m_readLocked = text == QLatin1String("true");
        } else if (name == QLatin1String("writeLocked")) {
            m_writeLocked = text == QLatin1String("true");
        } else if (name == QLatin1String("created")) {
            m_created = CloudXml::timeAsWritten(text);
        } else if (name == QLatin1String("maxFileSize")) {
            setMaxFileSize(text.toLongLong());
        }
    }
}

// ------------------------------------------------------------------ CloudProfile

CloudProfile* CloudProfile::instance()
{
    // Lives until the process ends, like the drives it hands out.
    static CloudProfile* profile = new CloudProfile;
    return profile;
}

QRecursiveMutex* CloudProfile::mutex()
{
    // Static rather than a member, so callers can lock it without first obtaining the profile.
    static QRecursiveMutex lock;
    return &lock;
}

CloudProfile::~CloudProfile()
{
    qDeleteAll(m_drives);
}

bool CloudProfile::readLoginResponse(const QByteArray& xml, QString* why)
{
    QMutexLocker lock(mutex());
    QDomDocument document;
    // Parsing comes before any change, so a rejected answer leaves the values and drives as they
    // were.
    if (!GuardedXml::parse(xml, GuardedXml::Kind::Answer, &document, why))
        return false;
    const QDomElement top = document.documentElement();

    const QDomNodeList responses = top.elementsByTagName(QStringLiteral("vlm:loginResponse"));
    if (!responses.isEmpty()) {
        for (QDomNode node = responses.at(0).firstChild(); !node.isNull(); node = node.nextSibling()) {
            const QString name = node.nodeName();
            // The drives are read separately below. For the other children a repeated name
            // replaces the earlier value.
            if (name != QLatin1String("drives") && name != QLatin1String("group"))
                m_values.insert(name, node.toElement().text());
        }
    }

    // Drives are appended without looking for a known sysname, so call clear() before reading
    // another login; otherwise driveBySysname() keeps finding the older drive.
    const QDomNodeList driveElements = top.elementsByTagName(QStringLiteral("drive"));
    for (int i = 0; i < driveElements.size(); ++i) {
        CloudDrive* drive = new CloudDrive;
        drive->readFromXML(driveElements.at(i).toElement());
        m_drives.append(drive);
    }
    return true;
}

bool CloudProfile::updateDriveFromXML(const QByteArray& xml, QString& sysname, QString* why)
{
    QMutexLocker lock(mutex());
    QDomDocument document;
    if (!GuardedXml::parse(xml, GuardedXml::Kind::Answer, &document, why))
        return false;
    const QDomNodeList driveElements =
        document.documentElement().elementsByTagName(QStringLiteral("drive"));
    // An answer without a drive says nothing about any drive.
    if (driveElements.isEmpty())
        return true;
    // Only the first drive of the answer is used.
    const QDomElement element = driveElements.at(0).toElement();
    // An empty sysname is filled from the answer, which tells the caller which drive was meant. A
    // given one is left alone and selects the drive to refresh.
    if (sysname.isEmpty()) {
        const QDomNodeList names = element.elementsByTagName(QStringLiteral("sysname"));
        if (!names.isEmpty())
            sysname = names.at(0).toElement().text();
    }
    CloudDrive* drive = driveBySysname(sysname);
    if (drive) {
        // Refreshing in place keeps pointers handed out earlier valid.
        drive->readFromXML(element);
    } else {
        drive = new CloudDrive;
        drive->readFromXML(element);
        m_drives.append(drive);
    }
    return true;
}

QString CloudProfile::value(const QString& key) const
{
    QMutexLocker lock(mutex());
    // A missing key reads as "n/a", but a key stored with an empty text gives that empty text.
    return m_values.value(key, QStringLiteral("n/a"));
}

CloudDrive* CloudProfile::homeDrive() const
{
    QMutexLocker lock(mutex());
    // The first drive marked "home" wins; null when there is none, as before a login.
    for (CloudDrive* drive : m_drives) {
        if (drive->system() == QLatin1String("home"))
            return drive;
    }
    return nullptr;
}

CloudDrive* CloudProfile::driveBySysname(const QString& sysname) const
{
    QMutexLocker lock(mutex());
    for (CloudDrive* drive : m_drives) {
        if (drive->sysname() == sysname)
            return drive;
    }
    return nullptr;
}

QList<CloudDrive*> CloudProfile::drives() const
{
    QMutexLocker lock(mutex());
    // The caller gets its own list but not the drives: after clear() the copy still holds the old
    // pointers, now dangling.
    return m_drives;
}

void CloudProfile::clear()
{
    QMutexLocker lock(mutex());
    // The list holds plain pointers, so the drives must be deleted before it is emptied.
    qDeleteAll(m_drives);
    m_drives.clear();
    m_values.clear();
}
