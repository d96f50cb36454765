#ifndef WINDOWMANAGERSTATE_H
#define WINDOWMANAGERSTATE_H

// A window manager on the test's own X server, and what it says of the
// windows it manages, read with the X tools as any other client would read
// it: the stacking order, the active window, the frame it drew around a
// window and where the window is. Header only.

#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace WindowManagerState {

inline QString ask(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline QList<quint32> windowIds(const QString& line)
{
    QList<quint32> ids;
    const QString list = line.section(QLatin1Char('#'), 1);
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(list);
    while (it.hasNext())
        ids << it.next().captured(0).toUInt(nullptr, 16);
    return ids;
}

// The managed windows from the bottom to the top.
inline QList<quint32> stacking()
{
    return windowIds(ask(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

inline quint32 active()
{
    const QList<quint32> ids = windowIds(ask(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.first();
}

// The frame around the window (left, top, right, bottom); null when the
// window manager drew none.
inline QMargins frameExtents(quint32 id)
{
    const QString line = ask(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList numbers = line.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!line.contains(QLatin1Char('=')) || numbers.size() != 4)
        return QMargins();
    // The property holds left, right, top, bottom.
    return QMargins(numbers[0].trimmed().toInt(), numbers[2].trimmed().toInt(), numbers[1].trimmed().toInt(),
                    numbers[3].trimmed().toInt());
}

// The window's own area on the screen; empty while it is not viewable.
inline QRect placeOf(quint32 id)
{
    const QString info = ask(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!info.contains(QStringLiteral("IsViewable")))
        return QRect();
    const auto number = [&info](const QString& label) {
        return QRegularExpression(label + QStringLiteral(":\\s*(-?\\d+)")).match(info).captured(1).toInt();
    };
    return QRect(number(QStringLiteral("Absolute upper-left X")), number(QStringLiteral("Absolute upper-left Y")),
                 number(QStringLiteral("Width")), number(QStringLiteral("Height")));
}

// How the X server and the window manager hold a window, for a report:
// its map state and the state the window manager gave it.
inline QString mapStateText(quint32 id)
{
    const QString info = ask(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    const QString map = QRegularExpression(QStringLiteral("Map State:\\s*(\\S+)")).match(info).captured(1);
    const QString state = ask(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_STATE")})
                              .simplified();
    return (map.isEmpty() ? QStringLiteral("no such window") : map) + QStringLiteral(", ") + state;
}

// The managed windows from the bottom up, by id and title, for a report.
inline QString stackingText()
{
    QStringList windows;
    for (quint32 id : stacking()) {
        const QString name = ask(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_NAME")});
        const QString program = ask(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_CLASS")});
        windows << QStringLiteral("0x%1 %2 (%3)")
                       .arg(id, 0, 16)
                       .arg(name.section(QLatin1Char('='), 1).trimmed(), program.section(QLatin1Char('='), 1).trimmed());
    }
    return windows.join(QStringLiteral(", "));
}

// The window manager's own window names it on the root once it manages
// the screen.
inline bool managing()
{
    return ask(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

// openbox, small and common on Linux desktops, started on DISPLAY.
class WindowManager
{
public:
    ~WindowManager()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start(QString* error)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            *error = QStringLiteral("openbox is not installed (scripts/install-deps installs it)");
            return false;
        }
        process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!QTest::qWaitFor([]() { return managing(); }, 20000)) {
            *error = QStringLiteral("openbox did not take the screen: ")
                + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

private:
    QProcess process;
};

} // namespace WindowManagerState

#endif // WINDOWMANAGERSTATE_H
