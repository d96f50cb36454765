#include "engine/requests/unseenversion.h"

#include "records/syncfolder/syncfolder.h"

namespace UnseenVersion {

Aside whichStepsAside(int folderMode)
{
    return folderMode == SyncFolder::UploadMode ? Aside::CloudDocument : Aside::DiskFile;
}

} // namespace UnseenVersion
