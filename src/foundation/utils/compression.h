#ifndef COMPRESSION_H
#define COMPRESSION_H

#include <zlib.h>

// Whole-buffer compression in the zlib stream format. When dest is too
// small the routines keep going, overwriting dest, and answer Z_BUF_ERROR
// with *destLen set to the size a large enough buffer needs; on success
// *destLen is the size written. Other zlib errors are returned as they come,
// with *destLen untouched.
int deflateWholeBufferLoop(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen);
// As above; data that ends early or needs a dictionary gives Z_DATA_ERROR.
int inflateWholeBufferLoop(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen);

#endif // COMPRESSION_H
