#ifndef GUARDEDTEXT_H
#define GUARDEDTEXT_H

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

// A text that one thread may replace while others read it: every read
// takes a whole copy under the lock, so no reader ever sees a text being
// replaced (a QString itself may not be written and read at once).
class GuardedText
{
public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    GuardedText& operator=(const QString& value)
    {
        QString old;
        {
            QMutexLocker lock(&mutex);
            old = text;
            text = value;
        }
        // The old text is released outside the lock.
        return *this;
    }
    QString value() const
    {
        QMutexLocker lock(&mutex);
        return text;
    }
    operator QString() const { return value(); }
    QByteArray toUtf8() const { return value().toUtf8(); }
    bool isEmpty() const { return value().isEmpty(); }

private:
    mutable QMutex mutex;
    QString text;
};

#endif // GUARDEDTEXT_H
