#include "gui/mainwindow/runstatelook.h"

namespace {

struct Look {
    Utility::GlobalStates state;
    const char* tray;
    const char* home;
};

// Signed out and idle share the plain cloud; everything else has a badge of
// its own. The home picture of a signed-out window is never seen.
const Look kLooks[] = {
    {Utility::StateSignedOut, "quorvel", "Green Check Mark_64.png"},
    {Utility::StateSyncing, "quorvelSync", "Sync Arrows_64.png"},
    {Utility::StatePaused, "quorvelPaus", "Pause_64.png"},
    {Utility::StateOffline, "quorvelOffline", "!.png"},
    {Utility::StateIdle, "quorvel", "Green Check Mark_64.png"},
};

const Look& lookOf(Utility::GlobalStates state)
{
    for (const Look& look : kLooks) {
        if (look.state == state)
            return look;
    }
    return kLooks[0];
}

} // namespace

QString RunStateLook::trayIcon(Utility::GlobalStates state, bool monochrome)
{
    return QStringLiteral(":/resources/") + QLatin1String(lookOf(state).tray)
           + (monochrome ? QStringLiteral("_bw.png") : QStringLiteral(".png"));
}

QString RunStateLook::homePicture(Utility::GlobalStates state)
{
    return QStringLiteral(":/quorvel/resources/Icons for Quorvel/") + QLatin1String(lookOf(state).home);
}

QString RunStateLook::notSyncedPicture()
{
    return QStringLiteral(":/quorvel/resources/Icons for Quorvel/!.png");
}
