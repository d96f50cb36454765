#ifndef WHOLEWRITE_H
#define WHOLEWRITE_H

class QByteArray;
class QFileDevice;

// Writes to a local file that either take every byte or fail with the
// file's error text naming the cause ("No space left on device", "File too
// large"), never Qt's "Unknown error" of a write the disk took in part.
namespace WholeWrite {

bool write(QFileDevice& file, const QByteArray& bytes);
// The file's buffered bytes to the disk.
bool flush(QFileDevice& file);

} // namespace WholeWrite

#endif // WHOLEWRITE_H
