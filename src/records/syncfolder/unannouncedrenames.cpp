/*
 * Keeps one waiting rename per cloud id: sent() starts the wait, and failed() or an announced()
 * with the same name ends it.
 */
#include "records/syncfolder/unannouncedrenames.h"

void UnannouncedRenames::sent(const QString& cloudId, const QString& cloudName)
{
    if (cloudId.isEmpty())
        return;
    Sent& entry = m_sent[cloudId];
    // A second rename of the same item replaces the name and restarts the clock.
    entry.name = cloudName;
    entry.since.start();
}

void UnannouncedRenames::failed(const QString& cloudId)
{
    m_sent.remove(cloudId);
}

void UnannouncedRenames::announced(const QString& cloudId, const QString& name)
{
    const auto it = m_sent.constFind(cloudId);
    // An encrypted document is renamed under its cloud name (".cse").
    if (it != m_sent.cend() && (it->name == name || it->name == name + QStringLiteral(".cse")))
        m_sent.remove(cloudId);
}

bool UnannouncedRenames::predatesOwnRename(const QString& cloudId) const
{
    const auto it = m_sent.constFind(cloudId);
    return it != m_sent.cend() && it->since.elapsed() < ForgottenAfterMs;
}
