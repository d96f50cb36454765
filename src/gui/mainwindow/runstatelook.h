#ifndef RUNSTATELOOK_H
#define RUNSTATELOOK_H

#include <QString>

#include "foundation/utils/utility.h"

// The pictures that tell the run states apart at a glance: the tray icon
// (in the blue or the black-and-white set the options offer) and the home
// page's status picture. One table for every place that shows a state.
class RunStateLook
{
public:
    static QString trayIcon(Utility::GlobalStates state, bool monochrome);
    static QString homePicture(Utility::GlobalStates state);
    // The home page's picture while a folder is listed but not synced.
    static QString notSyncedPicture();
};

#endif // RUNSTATELOOK_H
