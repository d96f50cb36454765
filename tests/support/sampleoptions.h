#pragma once
// The settings the options dialog is pictured with, so that its screenshot
// in the options tests and the one in the dialog gallery show the same page.
#include "gui/dialogs/options.h"

inline void applySampleSettings(Options& dialog)
{
    dialog.setBalloonHidden(false);
    dialog.setUsage(qint64(10) * 1024 * 1024 * 1024, 0, qint64(3) * 1024 * 1024 * 1024, 2);
    dialog.setScheduleSettings(true, false, 3, 4);
    dialog.setSpeedLimit(2, 500);
    dialog.setLocale(QStringLiteral("en"));
    dialog.setUpdateSetting(0);
}
