#ifndef THROTTLEDDEVICE_H
#define THROTTLEDDEVICE_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>

class QTimer;

// Upload bodies leave the client through these read-only devices, which hand
// the network access manager no more bytes than the configured rate allows.
// Both share one scheme: a byte allowance that a 50 ms single-shot tick refills
// from the time elapsed since the previous tick, and that every read spends
// and clears. Ticks run only while reads happen, so an idle device costs
// nothing. When what is left of the body is earned before a whole tick, the
// tick comes as soon as it is: the last bytes do not wait out the tick.

// The byte allowance of one device. Plain data: the devices own the tick
// timer, because a single-shot needs a receiver.
class ReadAllowance
{
public:
    ReadAllowance();

    void setSpeedLimit(qint64 rate, bool unlimited);
    bool unlimited() const { return m_unlimited; }
    // How much of maxlen a read may deliver now.
    qint64 grant(qint64 maxlen) const;
    // What a read delivered comes off the allowance; the rest stays for the
    // next read until a tick replaces it.
    void spend(qint64 count);
    // Milliseconds until the next tick, for a device that still has `left`
    // bytes to deliver: a whole tick, or less when the allowance covers all
    // of them sooner (rounded up, so the tick finds them earned).
    qint64 nextTickMsecs(qint64 left) const;
    // The tick: refills from the time since the previous one; true when
    // there is something to read.
    bool refill();
    void restartClock();
    // What the first read may take (instead of the first KiB).
    void setFirstAllowance(qint64 bytes) { m_allowance = bytes; }
    // The clock the refills are measured by, in nanoseconds; a test runs a
    // simulated one. The default is the monotonic clock.
    void setClock(std::function<qint64()> nowNanoseconds);

private:
    std::function<qint64()> m_now;
    // The time the allowance was last refilled up to.
    qint64 m_refilledUntil = 0;
    // Byte-nanoseconds earned but not yet a whole byte: kept for the next
    // tick, so a rate is met exactly rather than rounded down every tick.
    qint64 m_carry = 0;
    qint64 m_rate = 0;
    qint64 m_allowance;
    bool m_unlimited = false;
};

// The speed limit over a whole segmented upload, across its segments: a
// segment's first read may take what the limit earned since the sending
// started and was not sent (connection set-up, the answers between
// segments), at most one second's worth. The count starts again after a
// pause or a lost connection: the time the upload stood still earns
// nothing, or the segments after it went out at once until the upload had
// caught up with the paused time.
class SendingPace
{
public:
    SendingPace();

    // The first call after construction or interrupt() starts the count at
    // `position` (the segment's first byte within the upload).
    qint64 firstAllowance(qint64 rate, qint64 position);
    // The upload stood still: the next segment starts the count afresh.
    void interrupt() { m_started = false; }
    // As ReadAllowance::setClock.
    void setClock(std::function<qint64()> nowNanoseconds);

private:
    std::function<qint64()> m_now;
    bool m_started = false;
    qint64 m_since = 0;
    qint64 m_position = 0;
};

// One segment of a segmented upload, held in memory, optionally preceded by
// start data.
class DataThrottledDevice : public QIODevice
{
    Q_OBJECT

public:
    // Copies dataSize bytes of `data` (uninitialised bytes when null).
    DataThrottledDevice(char* buffer, char* data, qint64 startPosition, qint64 dataSize,
                        qint64 countedBytes, qint64 totalSize, QByteArray uploadId,
                        QByteArray prefix, qint64 blockNumber, qint64 blockCount);
    // Shares `data` instead of copying it: the segment's reader hands over
    // the bytes it read and writes no more into that array while the
    // device holds it (it can tell, as the array is then shared).
    DataThrottledDevice(const QByteArray& data, qint64 startPosition, qint64 totalSize,
                        QByteArray uploadId, qint64 blockNumber, qint64 blockCount);
    ~DataThrottledDevice() override;

    bool isSequential() const override;
    qint64 pos() const override;
    qint64 size() const override;
    bool atEnd() const override;

    void setSpeedLimit(qint64 rate, bool unlimited);
    // The bytes the first read may deliver at once: a segment that follows
    // others gets what the pauses between them left unused, so the rate
    // holds over the whole upload and not only within each segment.
    void setFirstAllowance(qint64 bytes);
    void abort();
    // Rewinds the delivery to the first byte; seek() does not.
    void restart();

    qint64 startPosition() const;
    // The segment's bytes as the device holds them (shared with the reader
    // that handed them over, if it still holds them).
    const QByteArray& segmentData() const { return m_data; }
    qint64 countedBytes() const;
    qint64 totalSize() const;
    QByteArray uploadId() const;

public slots:
    void throttleData();

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    qint64 m_position = 0;
    QByteArray m_prefix;
    ReadAllowance m_throttle;
    // The pending tick: single-shot, armed by reads.
    QTimer* m_tick = nullptr;
    bool m_aborted = false;
    QByteArray m_data;
    qint64 m_dataSize = 0;
    qint64 m_countedBytes = 0;
    qint64 m_startPosition = 0;
    qint64 m_totalSize = 0;
    QByteArray m_uploadId;
    qint64 m_blockNumber = 1;
    qint64 m_blockCount = 0;
};

// A whole local file framed as the single part of a multipart/form-data body.
// The file is opened for each read and closed again, so a long throttled
// upload holds no file handle. The MD5 of the file bytes delivered is kept
// for the completed upload.
class ThrottledDevice : public QIODevice
{
    Q_OBJECT

public:
    ThrottledDevice(const QString& filePath, const QString& fileName);

    // The boundary of this body: fresh for every device, long and random,
    // so no file's bytes hold it.
    QByteArray multipartBoundary() const { return m_boundary; }
    // A file name as it may stand between the double quotes of a header
    // parameter: '"', '%', CR, LF and other control bytes percent-encoded.
    static QByteArray quotedFileName(const QString& fileName);
    ~ThrottledDevice() override;

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    qint64 pos() const override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    bool reset() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

    void setSpeedLimit(qint64 rate, bool unlimited);
    void setStartOffset(qint64 offset);
    void abort();
    QString checksum() const;
    QDateTime fileCreated() const;
    QDateTime fileLastModified() const;

protected slots:
    void throttleData();

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    void rewind();

    mutable QFile m_file;
    qint64 m_position = 0;
    qint64 m_fileReadPosition = 0;
    qint64 m_startOffset = 0;
    QByteArray m_boundary;
    QByteArray m_prefix;
    QByteArray m_suffix;
    QCryptographicHash* m_md5;
    ReadAllowance m_throttle;
    QTimer* m_tick = nullptr;
    bool m_aborted = false;
};

#endif // THROTTLEDDEVICE_H
