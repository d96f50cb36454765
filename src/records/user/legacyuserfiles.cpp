/*
 * Derives the paths of the legacy files from one user file path, and reads and parses their text.
 * Both constructors go through init(), which fills the three path members together or leaves all
 * of them empty. The path methods test isValid() and build on folder and stem, while readText()
 * and parse() use no member state.
 */
#include "records/user/legacyuserfiles.h"

#include "foundation/utils/guardedxml.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFile>
#include <QString>

namespace {
const QString xmlEnding = QStringLiteral(".xml");
}

LegacyUserFiles::LegacyUserFiles(const QString& userFilePath)
{
    init(userFilePath, false, QString());
}

LegacyUserFiles::LegacyUserFiles(const QString& userFilePath, const QString& userName)
{
    init(userFilePath, true, userName);
}

void LegacyUserFiles::init(const QString& userFilePath, bool checkName, const QString& userName)
{
    // "/a/joe.xml" is cut into folder "/a" and stem "joe". Without a slash cut is -1, so mid(0)
    // takes the whole text and the folder becomes ".".
    const int cut = userFilePath.lastIndexOf(QLatin1Char('/'));
    const QString fileName = userFilePath.mid(cut + 1);
    if (!fileName.endsWith(xmlEnding))
        return;
    const QString stem = fileName.left(fileName.size() - xmlEnding.size());
    if (!Utility::isSafePathComponent(stem) || (checkName && stem != userName))
        return;
    m_userFile = userFilePath;
    m_folder = cut < 0 ? QStringLiteral(".") : userFilePath.left(cut);
    m_stem = stem;
}

QString LegacyUserFiles::backupTwin() const
{
    return isValid() ? m_folder + "/" + m_stem + "_backup.xml" : QString();
}

QString LegacyUserFiles::declinedInvitations() const
{
    return isValid() ? m_folder + "/" + m_stem + "fvxs.xml" : QString();
}

QString LegacyUserFiles::backupFolder() const
{
    return isValid() ? m_folder + "/backup" : QString();
}

QString LegacyUserFiles::backupCopy() const
{
    return isValid() ? backupFolder() + "/" + m_stem + xmlEnding : QString();
}

QString LegacyUserFiles::freeBackupCopy() const
{
    if (!isValid())
        return QString();
    // With joe.xml and joe-1.xml already in the backup folder, the loop ends at joe-2.xml. Nothing
    // is created here, so the name is not reserved.
    QString candidate = backupCopy();
    for (int number = 1; QFile::exists(candidate); ++number)
        candidate = backupFolder() + "/" + m_stem + "-" + QString::number(number) + xmlEnding;
    return candidate;
}

bool LegacyUserFiles::readText(const QString& path, QString* text)
{
    // When this fails, the caller's text is left as it was.
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    *text = QString::fromUtf8(bytes);
    return true;
}

QDomDocument LegacyUserFiles::parse(const QString& text)
{
    QDomDocument document;
    QString why;
    if (!GuardedXml::parse(text, GuardedXml::Kind::LegacySettings, &document, &why))
        qWarning().noquote() << "LegacyUserFiles: the settings file cannot be read: " + why;
    return document;
}
