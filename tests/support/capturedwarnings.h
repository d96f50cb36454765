#ifndef CAPTUREDWARNINGS_H
#define CAPTUREDWARNINGS_H

// Notes every warning of the program (from any thread) while it lives, and
// passes every message on to the handler installed before it (the test
// library's), so that a test can ask what was warned of.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class CapturedWarnings
{
public:
    CapturedWarnings()
    {
        clear();
        previous() = qInstallMessageHandler(&CapturedWarnings::handle);
    }
    ~CapturedWarnings()
    {
        qInstallMessageHandler(previous());
        previous() = nullptr;
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    // The warnings so far that hold the text.
    static QStringList with(const QString& text)
    {
        QMutexLocker lock(&mutex());
        return list().filter(text);
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        list().clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
    static QStringList& list()
    {
        static QStringList warnings;
        return warnings;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg) {
            QMutexLocker lock(&mutex());
            list() << message;
        }
        if (previous())
            previous()(type, context, message);
    }
};

#endif // CAPTUREDWARNINGS_H
