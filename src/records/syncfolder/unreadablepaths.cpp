#include "records/syncfolder/unreadablepaths.h"

namespace {

// "" is the sync folder's root, above every other path.
bool isAtOrBelow(const QString& path, const QString& top)
{
    if (top.isEmpty() || path == top)
        return true;
    return path.startsWith(top) && path.at(top.size()) == QLatin1Char('/');
}

} // namespace

bool UnreadablePaths::note(const QString& relative)
{
    // What lies inside a folder already named is not noted on its own:
    // once that folder can be read, it is named if it still cannot.
    if (covers(relative))
        return false;
    m_paths.insert(relative);
    return true;
}

bool UnreadablePaths::covers(const QString& relative) const
{
    for (const QString& known : m_paths) {
        if (isAtOrBelow(relative, known))
            return true;
    }
    return false;
}

bool UnreadablePaths::forget(const QString& relative)
{
    return !m_paths.isEmpty() && m_paths.remove(relative);
}
