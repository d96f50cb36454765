#include "foundation/utils/wholewrite.h"

#include <QByteArray>
#include <QFileDevice>

// A write the disk takes in part (it filled up, or the file reached its
// size limit) leaves no error on the file, and Qt's text for it is then
// "Unknown error". The rest is written again: that write takes nothing, and
// the error it leaves comes from errno. Should the disk take more meanwhile,
// the write simply goes on.
bool WholeWrite::write(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A flush that wrote part of the buffer keeps the rest buffered: flushed
// again for as long as each try takes some of it, so that the last try is
// the one that names the cause.
bool WholeWrite::flush(QFileDevice& file)
{
    qint64 pending = file.bytesToWrite();
    forever {
        if (file.flush())
            return true;
        const qint64 left = file.bytesToWrite();
        if (left == 0 || left >= pending)
            return false;
        pending = left;
    }
}
