#include "records/user/user.h"

#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QMutexLocker>

// This device's configuration document, read by every other device of the
// user. No line breaks, no declaration: the root start tag, one element per
// folder, the end tag.

QString User::toConfigXml(const QString& version)
{
    QMutexLocker lock(&m_mutex);
    // The device name is free text: quoted like every other value, so no
    // name can end the attribute or add one.
    QString text = QStringLiteral("<sync version=\"%1\" dName=\"%2\" clientId=\"%3\">")
                       .arg(Utility::escapeXmlAttribute(version),
                            Utility::escapeXmlAttribute(m_deviceName),
                            Utility::escapeXmlAttribute(Utility::xClientId));
    for (SyncFolder* folder : qAsConst(m_folders)) {
        // A folder another device proposed and nobody accepted is not ours.
        if (!folder || folder->isSuggested())
            continue;
        text += folder->toConfigXml();
        // Written into our own document, the folder now counts as ours.
        if (!folder->configSource().isEmpty())
            folder->setConfigSource(QString());
    }
    return text + QStringLiteral("</sync>");
}
