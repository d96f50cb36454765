/*
 * Splits cloud paths into a drive name and a remainder, and keeps lists of principals with four
 * flags each. A path object starts as not found; the code that resolves it stores a folder or
 * another status in it.
 */
#include "cloud/cloudpath.h"

// --------------------------------------------------------------------- CloudPath

CloudPath::CloudPath(const QString& cloudPath)
{
    const QStringList parts = cloudPath.split(QStringLiteral("://"));
    m_sysname = parts.at(0);
    if (parts.size() > 1)
        m_path = parts.at(1);
}

void CloudPath::setFolder(CloudFolder* folder)
{
    m_folder = folder;
    m_status = Found;
}

int CloudPath::splitSegments()
{
    // Empty parts are kept, so the count is at least 1: "Documents/Music" gives 2, and an empty
    // path gives one empty segment.
    m_segments = m_path.split(QLatin1Char('/'));
    return m_segments.size();
}

bool CloudPath::isAclName(const QString& segment)
{
    return segment == QLatin1String(".acl");
}

// -------------------------------------------------------------- CloudAccessEntry

CloudAccessEntry::CloudAccessEntry(const QString& name, bool first, bool second, bool third,
                                   bool fourth)
    : m_name(name)
    , m_flags { first, second, third, fourth }
{
}

bool CloudAccessEntry::operator==(const CloudAccessEntry& other) const
{
    return m_name == other.m_name && m_flags[0] == other.m_flags[0]
        && m_flags[1] == other.m_flags[1] && m_flags[2] == other.m_flags[2]
        && m_flags[3] == other.m_flags[3];
}

void CloudAccessEntry::setFlags(bool a, bool b, bool c, bool d)
{
    m_flags[0] = a;
    m_flags[1] = b;
    m_flags[2] = c;
    m_flags[3] = d;
}

void CloudAccessEntry::addFlags(bool a, bool b, bool c, bool d)
{
    // Can only switch flags on; maskFlags() is the counterpart that can only switch them off.
    setFlags(m_flags[0] || a, m_flags[1] || b, m_flags[2] || c, m_flags[3] || d);
}

void CloudAccessEntry::maskFlags(bool a, bool b, bool c, bool d)
{
    setFlags(m_flags[0] && a, m_flags[1] && b, m_flags[2] && c, m_flags[3] && d);
}

// --------------------------------------------------------------- CloudAccessList

CloudAccessList& CloudAccessList::operator<<(const CloudAccessEntry& entry)
{
    append(entry);
    return *this;
}

CloudAccessList& CloudAccessList::operator+=(const CloudAccessEntry& entry)
{
    append(entry);
    return *this;
}

void CloudAccessList::remove(const CloudAccessEntry& entry)
{
    // Equality covers the name and all four flags, so an entry with the same name but other flags
    // stays. At most one entry goes.
    m_entries.removeOne(entry);
}

const CloudAccessEntry* CloudAccessList::find(const QString& principal) const
{
    // A prefix match is only remembered, because an exact one may follow: with "anna" before
    // "ann", looking for "ann" returns "ann". The pointer refers into the list, so do not keep it
    // across changes to the list.
    const CloudAccessEntry* prefixMatch = nullptr;
    for (const CloudAccessEntry& entry : m_entries) {
        if (entry.name() == principal)
            return &entry;
        if (!prefixMatch && entry.name().startsWith(principal))
            prefixMatch = &entry;
    }
    return prefixMatch;
}
