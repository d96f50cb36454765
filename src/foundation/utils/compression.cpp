#include "foundation/utils/compression.h"

int deflateWholeBufferLoop(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen)
{
    z_stream stream = {};
    stream.next_in = const_cast<Bytef *>(source);
    stream.avail_in = uInt(sourceLen);
    int err = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (err != Z_OK)
        return err;

    int passes = 0;
    do {
        ++passes;
        stream.next_out = dest;
        stream.avail_out = uInt(*destLen);
        err = deflate(&stream, Z_FINISH);
        if (err != Z_OK && err != Z_STREAM_END) {
            deflateEnd(&stream);
            return err;
        }
    } while (err == Z_OK && stream.avail_out == 0);

    *destLen = stream.total_out;
    err = deflateEnd(&stream);
    return passes > 1 ? Z_BUF_ERROR : err;
}

int inflateWholeBufferLoop(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen)
{
    z_stream stream = {};
    stream.next_in = const_cast<Bytef *>(source);
    stream.avail_in = uInt(sourceLen);
    int err = inflateInit(&stream);
    if (err != Z_OK)
        return err;

    int passes = 0;
    for (;;) {
        ++passes;
        stream.next_out = dest;
        stream.avail_out = uInt(*destLen);
        err = inflate(&stream, Z_FINISH);
        if (err == Z_STREAM_END)
            break;
        // A full output means there is more to come, even when all input has
        // been read into the inflater already.
        if (err == Z_BUF_ERROR && stream.avail_out == 0 && *destLen > 0)
            continue;
        // Without any room nothing can be told about the size; otherwise the
        // data ends before the stream does.
        const bool noRoom = err == Z_BUF_ERROR && *destLen == 0;
        if (!noRoom && (err == Z_NEED_DICT || err == Z_BUF_ERROR || err == Z_OK))
            err = Z_DATA_ERROR;
        inflateEnd(&stream);
        return err;
    }

    *destLen = stream.total_out;
    err = inflateEnd(&stream);
    return passes > 1 ? Z_BUF_ERROR : err;
}
