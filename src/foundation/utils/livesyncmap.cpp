/*
 * Registers the map under its typedef name, by which queued signals find it.
 */
#include "foundation/utils/livesyncmap.h"

void registerLiveSyncMapType()
{
    qRegisterMetaType<LiveSyncMap>("LiveSyncMap");
}
