// Completion of an upload: the file info the service answered with gets the
// checksum of the bytes that were actually sent.

#include "api/quorvelrequest.h"

#include "api/throttleddevice.h"
#include "cloud/cloudfileinfo.h"

void QuorvelRequest::sendUploadComplete(CloudFileInfo* info)
{
    onReadyRead(true);
    close();
    if (checksum_.isEmpty() && throttledDevice_) {
        checksum_ = throttledDevice_->checksum();
        if (info) {
            info->setChecksum(checksum_);
            info->setMd5(checksum_);
        }
    }
    emit uploadComplete(info);
}
