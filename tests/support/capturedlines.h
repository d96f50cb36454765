#ifndef CAPTUREDLINES_H
#define CAPTUREDLINES_H

// Notes the program's messages (from any thread) while it lives, and passes
// every message on to the handler installed before it (the test library's),
// so that a test can ask what was logged: every line, or the warnings only.
// One lives at a time: the lines are the program's, not the catcher's.

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

class CapturedLines
{
public:
    enum Kinds { Everything, WarningsOnly };

    explicit CapturedLines(Kinds kinds = Everything)
    {
        clear();
        warningsOnly() = kinds == WarningsOnly;
        previous() = qInstallMessageHandler(&CapturedLines::handle);
    }
    ~CapturedLines()
    {
        qInstallMessageHandler(previous());
        previous() = nullptr;
    }
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    static QStringList all()
    {
        QMutexLocker lock(&mutex());
        return list();
    }
    // The lines so far that hold the text.
    static QStringList with(const QString& text)
    {
        QMutexLocker lock(&mutex());
        return list().filter(text);
    }
    static QStringList matching(const QRegularExpression& pattern)
    {
        QMutexLocker lock(&mutex());
        return list().filter(pattern);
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
        static QStringList lines;
        return lines;
    }
    static bool& warningsOnly()
    {
        static bool only = false;
        return only;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg || !warningsOnly()) {
            QMutexLocker lock(&mutex());
            list() << message;
        }
        if (previous())
            previous()(type, context, message);
    }
};

// What most stories ask: which warnings the program gave.
class CapturedWarnings : public CapturedLines
{
public:
    CapturedWarnings() : CapturedLines(WarningsOnly) {}
};

#endif // CAPTUREDLINES_H
