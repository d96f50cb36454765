#include "api/throttleddevice.h"

#include "api/lowdelay.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QTimer>

#include <cstring>

namespace {

const int kTickMsecs = 50;
// What a fresh device may deliver before its first tick.
const qint64 kFirstAllowance = 1024;
// Rate kept by a device set to "no limit"; only read if the flag is cleared
// again without a new rate.
const qint64 kUnlimitedRate = 102400;

} // namespace

// ---------------------------------------------------------------------------
// ReadAllowance

namespace {

qint64 monotonicNanoseconds()
{
    static QElapsedTimer origin;
    static const bool started = (origin.start(), true);
    Q_UNUSED(started);
    return origin.nsecsElapsed();
}

const qint64 kNanosecondsPerSecond = 1000000000;

} // namespace

ReadAllowance::ReadAllowance() : m_now(monotonicNanoseconds), m_allowance(kFirstAllowance)
{
    m_refilledUntil = m_now();
}

void ReadAllowance::setClock(std::function<qint64()> nowNanoseconds)
{
    m_now = std::move(nowNanoseconds);
    restartClock();
}

void ReadAllowance::restartClock()
{
    m_refilledUntil = m_now();
    m_carry = 0;
}

void ReadAllowance::setSpeedLimit(qint64 rate, bool unlimited)
{
    m_unlimited = unlimited;
    m_rate = unlimited ? kUnlimitedRate : rate;
    // A device made ahead of its sending (the next segment, read while the
    // current one goes) must not count the waiting time as allowance.
    restartClock();
}

qint64 ReadAllowance::grant(qint64 maxlen) const
{
    return m_unlimited ? maxlen : qMin(maxlen, m_allowance);
}

// Dropping the rest instead would cap every device at one reader's chunk per
// tick, far below a high limit.
void ReadAllowance::spend(qint64 count)
{
    if (!m_unlimited)
        m_allowance = qMax<qint64>(0, m_allowance - count);
}

qint64 ReadAllowance::nextTickMsecs(qint64 left) const
{
    // The body's last bytes waited out a whole tick even when they were
    // earned within a millisecond: a small file, or the end of a large one,
    // took up to 50 ms longer than the limit asks.
    const qint64 tickWorth = m_rate * kTickMsecs / 1000;
    const qint64 need = left - qMin(m_allowance, tickWorth);
    if (m_rate <= 0 || need <= 0 || need >= tickWorth)
        return kTickMsecs;
    // When, counted from the last refill, the carry and the rate have
    // earned those bytes; rounded up to the nanosecond and the millisecond.
    const qint64 earnedAt = (need * kNanosecondsPerSecond - m_carry + m_rate - 1) / m_rate;
    const qint64 wait = earnedAt - (m_now() - m_refilledUntil);
    return qBound<qint64>(0, (wait + 999999) / 1000000, kTickMsecs);
}

bool ReadAllowance::refill()
{
    // A late tick grants at most one second's worth. The time is taken to
    // the nanosecond and the fraction of a byte it earned is carried over:
    // whole milliseconds and whole bytes per tick made the rate ~1% slow.
    const qint64 now = m_now();
    const qint64 elapsed = qBound<qint64>(0, now - m_refilledUntil, kNanosecondsPerSecond);
    m_refilledUntil = now;
    m_carry += m_rate * elapsed;
    const qint64 earned = m_carry / kNanosecondsPerSecond;
    m_carry %= kNanosecondsPerSecond;
    // What the reader could not take in time (the socket was full) stays,
    // up to a tick's worth: dropping it would make the rate fall short.
    const qint64 tickWorth = m_rate * kTickMsecs / 1000;
    m_allowance = qMin(m_allowance, tickWorth) + earned;
    return m_allowance > 0;
}

// ---------------------------------------------------------------------------
// SendingPace

SendingPace::SendingPace() : m_now(monotonicNanoseconds)
{
}

void SendingPace::setClock(std::function<qint64()> nowNanoseconds)
{
    m_now = std::move(nowNanoseconds);
    m_started = false;
}

qint64 SendingPace::firstAllowance(qint64 rate, qint64 position)
{
    const qint64 now = m_now();
    if (!m_started) {
        m_started = true;
        m_since = now;
        m_position = position;
    }
    // Whole milliseconds are plenty here: the segment's own allowance
    // keeps the rate exact from its first tick on.
    const qint64 msecs = (now - m_since) / 1000000;
    const qint64 unused = rate * msecs / 1000 - (position - m_position);
    return qBound<qint64>(kFirstAllowance, unused, qMax(rate, kFirstAllowance));
}

// ---------------------------------------------------------------------------
// The tick

namespace {

QTimer* makeTick(QObject* device)
{
    auto* tick = new QTimer(device);
    tick->setSingleShot(true);
    // A coarse timer may fire 5% early or late: too loose for a wait of a
    // millisecond or two.
    tick->setTimerType(Qt::PreciseTimer);
    return tick;
}

// Arms the tick of a device with `left` bytes to deliver: a pending tick
// stays unless this one comes sooner.
void armTick(QTimer* tick, const ReadAllowance& throttle, qint64 left)
{
    if (throttle.unlimited())
        return;
    const int delay = int(throttle.nextTickMsecs(left));
    if (!tick->isActive() || tick->remainingTime() > delay)
        tick->start(delay);
}

} // namespace

// ---------------------------------------------------------------------------
// DataThrottledDevice

DataThrottledDevice::DataThrottledDevice(char* buffer, char* data, qint64 startPosition,
                                         qint64 dataSize, qint64 countedBytes, qint64 totalSize,
                                         QByteArray uploadId, QByteArray prefix,
                                         qint64 blockNumber, qint64 blockCount)
    : m_prefix(prefix),
      m_dataSize(qMax<qint64>(0, dataSize)),
      m_countedBytes(countedBytes),
      m_startPosition(startPosition),
      m_totalSize(totalSize),
      m_uploadId(uploadId),
      m_blockNumber(blockNumber == 0 ? 1 : blockNumber),
      m_blockCount(blockCount)
{
    Q_UNUSED(buffer);
    m_tick = makeTick(this);
    connect(m_tick, &QTimer::timeout, this, &DataThrottledDevice::throttleData);
    if (data && m_dataSize > 0)
        m_data = QByteArray(data, int(m_dataSize));
    else
        m_data = QByteArray(int(m_dataSize), Qt::Uninitialized);
    if (!m_prefix.isEmpty())
        qDebug() << "Startdata size: " << QString::number(m_prefix.size());
}

DataThrottledDevice::DataThrottledDevice(const QByteArray& data, qint64 startPosition,
                                         qint64 totalSize, QByteArray uploadId,
                                         qint64 blockNumber, qint64 blockCount)
    : m_data(data),
      m_dataSize(data.size()),
      m_startPosition(startPosition),
      m_totalSize(totalSize),
      m_uploadId(uploadId),
      m_blockNumber(blockNumber == 0 ? 1 : blockNumber),
      m_blockCount(blockCount)
{
    m_tick = makeTick(this);
    connect(m_tick, &QTimer::timeout, this, &DataThrottledDevice::throttleData);
}

DataThrottledDevice::~DataThrottledDevice() = default;

bool DataThrottledDevice::isSequential() const
{
    return false;
}

qint64 DataThrottledDevice::pos() const
{
    return m_position;
}

qint64 DataThrottledDevice::size() const
{
    return m_prefix.size() + m_dataSize;
}

bool DataThrottledDevice::atEnd() const
{
    return m_position == size();
}

void DataThrottledDevice::setSpeedLimit(qint64 rate, bool unlimited)
{
    m_throttle.setSpeedLimit(rate, unlimited);
}

void DataThrottledDevice::setFirstAllowance(qint64 bytes)
{
    m_throttle.setFirstAllowance(bytes);
}

void DataThrottledDevice::abort()
{
    m_aborted = true;
}

void DataThrottledDevice::restart()
{
    m_position = 0;
    m_throttle.restartClock();
    m_aborted = false;
}

qint64 DataThrottledDevice::startPosition() const
{
    return m_startPosition;
}

qint64 DataThrottledDevice::countedBytes() const
{
    return m_countedBytes;
}

qint64 DataThrottledDevice::totalSize() const
{
    return m_totalSize;
}

QByteArray DataThrottledDevice::uploadId() const
{
    return m_uploadId;
}

void DataThrottledDevice::throttleData()
{
    if (m_throttle.refill())
        emit readyRead();
    else
        armTick(m_tick, m_throttle, size() - m_position);
}

qint64 DataThrottledDevice::readData(char* data, qint64 maxlen)
{
    if (m_aborted)
        return -1;
    armTick(m_tick, m_throttle, size() - m_position);
    const qint64 n = m_throttle.grant(maxlen);
    if (m_position == 0) {
        qDebug() << "readData->Block: "
                 << QStringLiteral("%1/%2").arg(m_blockNumber).arg(m_blockCount);
        // The connection is open and the request's head written by now.
        LowDelay::applyToOpenConnections();
    }

    const qint64 prefixLength = m_prefix.size();
    qint64 count;
    if (m_position < prefixLength) {
        count = qMin(n, prefixLength - m_position);
        std::memcpy(data, m_prefix.constData() + m_position, static_cast<size_t>(count));
    } else if (m_position < prefixLength + m_dataSize) {
        count = qMin(n, prefixLength + m_dataSize - m_position);
        std::memcpy(data, m_data.constData() + (m_position - prefixLength),
                    static_cast<size_t>(count));
    } else {
        return -1;
    }
    m_position += count;
    m_throttle.spend(count);
    return count;
}

qint64 DataThrottledDevice::writeData(const char*, qint64)
{
    return -1;
}

// ---------------------------------------------------------------------------
// ThrottledDevice

QByteArray ThrottledDevice::quotedFileName(const QString& fileName)
{
    const QByteArray utf8 = fileName.toUtf8();
    QByteArray quoted;
    quoted.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"' || c == '%' || c == '\\') {
            quoted += '%';
            quoted += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            quoted += c;
        }
    }
    return quoted;
}

namespace {

// 24 random bytes as hex after a fixed stem: 192 bits no file holds by chance.
QByteArray freshBoundary()
{
    QByteArray random(24, Qt::Uninitialized);
    for (char& c : random)
        c = char(QRandomGenerator::system()->bounded(256));
    return "qvs-" + random.toHex();
}

} // namespace

ThrottledDevice::ThrottledDevice(const QString& filePath, const QString& fileName)
    : m_file(filePath),
      m_boundary(freshBoundary()),
      m_md5(new QCryptographicHash(QCryptographicHash::Md5))
{
    m_tick = makeTick(this);
    connect(m_tick, &QTimer::timeout, this, &ThrottledDevice::throttleData);
    const QByteArray crlf("\r\n");
    const QByteArray& boundary = m_boundary;
    m_prefix = "--" + boundary + crlf
               + "Content-Disposition: form-data; name=\"Filedata\"; filename=\""
               + quotedFileName(fileName) + "\"" + crlf
               + "Content-Type: application/octet-stream" + crlf + crlf;
    m_suffix = crlf + "--" + boundary + "--" + crlf;
}

ThrottledDevice::~ThrottledDevice()
{
    delete m_md5;
}

bool ThrottledDevice::isSequential() const
{
    return false;
}

bool ThrottledDevice::open(OpenMode mode)
{
    if (!m_file.open(mode))
        return false;
    QIODevice::open(mode);
    return true;
}

void ThrottledDevice::close()
{
    // Only the file: the network access manager keeps reading the device.
    m_file.close();
}

qint64 ThrottledDevice::pos() const
{
    return m_position;
}

qint64 ThrottledDevice::size() const
{
    return m_prefix.size() + (QFileInfo(m_file.fileName()).size() - m_startOffset)
           + m_suffix.size();
}

bool ThrottledDevice::seek(qint64 pos)
{
    if (m_aborted)
        return false;
    if (pos == 0) {
        rewind();
    } else {
        m_position = pos;
    }
    // Drops what the base class buffered, so a resent body starts afresh.
    QIODevice::seek(pos);
    return true;
}

bool ThrottledDevice::atEnd() const
{
    return m_position == size();
}

bool ThrottledDevice::reset()
{
    qDebug() << "ThrottledDevice->reset: " << m_file.fileName();
    rewind();
    QIODevice::seek(0);
    return true;
}

qint64 ThrottledDevice::bytesAvailable() const
{
    qDebug() << "ThrottledDevice->bytesAvailable: " << m_file.fileName();
    return m_file.bytesAvailable();
}

qint64 ThrottledDevice::bytesToWrite() const
{
    qDebug() << "ThrottledDevice->bytesToWrite: " << m_file.fileName();
    return m_file.bytesToWrite();
}

bool ThrottledDevice::canReadLine() const
{
    qDebug() << "ThrottledDevice->canReadLine: " << m_file.fileName();
    return m_file.canReadLine();
}

bool ThrottledDevice::waitForReadyRead(int msecs)
{
    return m_file.waitForReadyRead(msecs);
}

bool ThrottledDevice::waitForBytesWritten(int msecs)
{
    return m_file.waitForBytesWritten(msecs);
}

void ThrottledDevice::setSpeedLimit(qint64 rate, bool unlimited)
{
    m_throttle.setSpeedLimit(rate, unlimited);
}

void ThrottledDevice::setStartOffset(qint64 offset)
{
    m_fileReadPosition = offset;
    m_startOffset = offset;
}

void ThrottledDevice::abort()
{
    m_aborted = true;
}

QString ThrottledDevice::checksum() const
{
    // result() finalises a copy of the running state, so more bytes can follow.
    return QString::fromLatin1(m_md5->result().toHex());
}

QDateTime ThrottledDevice::fileCreated() const
{
    return QFileInfo(m_file.fileName()).birthTime();
}

QDateTime ThrottledDevice::fileLastModified() const
{
    return QFileInfo(m_file.fileName()).lastModified();
}

void ThrottledDevice::rewind()
{
    m_position = 0;
    m_fileReadPosition = m_startOffset;
    // A resent body (after an authentication challenge, for one) delivers the
    // file again: the checksum must describe the file, not the traffic.
    m_md5->reset();
}

void ThrottledDevice::throttleData()
{
    if (m_throttle.refill())
        emit readyRead();
    else
        armTick(m_tick, m_throttle, size() - m_position);
}

qint64 ThrottledDevice::readData(char* data, qint64 maxlen)
{
    if (m_aborted)
        return -1;
    const qint64 n = m_throttle.grant(maxlen);
    // The connection is open and the request's head written by now.
    if (m_position == 0)
        LowDelay::applyToOpenConnections();

    const qint64 prefixLength = m_prefix.size();
    const QFileInfo info(m_file.fileName());
    const qint64 fileLength = qMax<qint64>(0, info.size() - m_startOffset);
    const qint64 suffixLength = m_suffix.size();
    armTick(m_tick, m_throttle, prefixLength + fileLength + suffixLength - m_position);

    // A file removed during the upload must fail the body, not cut it short.
    if (m_position >= prefixLength && !info.exists())
        return -1;

    if (m_position < prefixLength) {
        const qint64 count = qMin(n, prefixLength - m_position);
        std::memcpy(data, m_prefix.constData() + m_position, static_cast<size_t>(count));
        m_position += count;
        m_throttle.spend(count);
        return count;
    }
    if (m_position < prefixLength + fileLength) {
        if (n == 0)
            return 0;
        const bool wasOpen = m_file.isOpen();
        if (!wasOpen && !m_file.open(QIODevice::ReadOnly))
            return -1;
        qint64 count = -1;
        if (m_file.seek(m_fileReadPosition))
            count = m_file.read(data, qMin(n, prefixLength + fileLength - m_position));
        if (!wasOpen)
            m_file.close();
        if (count < 0)
            return -1;
        if (count == 0)
            return -1; // the file shrank under us: the announced size cannot be met
        m_fileReadPosition += count;
        m_position += count;
        m_md5->addData(data, static_cast<int>(count));
        m_throttle.spend(count);
        return count;
    }
    if (m_position < prefixLength + fileLength + suffixLength) {
        const qint64 offset = m_position - (prefixLength + fileLength);
        const qint64 count = qMin(n, suffixLength - offset);
        std::memcpy(data, m_suffix.constData() + offset, static_cast<size_t>(count));
        m_position += count;
        m_throttle.spend(count);
        return count;
    }
    return -1;
}

qint64 ThrottledDevice::writeData(const char*, qint64)
{
    return -1;
}
