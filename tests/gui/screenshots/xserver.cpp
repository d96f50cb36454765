/*
 * Settles which X display the GUI tests of this process draw on, and hands it to them through
 * DISPLAY and XAUTHORITY. A display named by the environment is taken as it is. Otherwise one
 * random cookie goes into two authority files: Xvfb starts with the first, and clients get the
 * second once the server has reported its number. Qt reads these variables when the application
 * object is built, so start() has to come before that.
 */
#include "xserver.h"

#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

// Adds one entry to an authority file; "." is xauth's short form for the MIT-MAGIC-COOKIE-1
// protocol.
bool addCookie(const QString& file, const QString& display, const QString& cookie, QString* error)
{
    QProcess xauth;
    xauth.start(QStringLiteral("xauth"), {QStringLiteral("-q"), QStringLiteral("-f"), file, QStringLiteral("add"),
                                          display, QStringLiteral("."), cookie});
    if (!xauth.waitForFinished(10000) || xauth.exitCode() != 0) {
        *error = QStringLiteral("xauth failed: ") + QString::fromLocal8Bit(xauth.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

TestXServer::~TestXServer()
{
    // m_xvfb is declared after m_dir, so the server is gone before the directory with its cookie
    // file is removed.
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
}

bool TestXServer::start(QString* error, bool own)
{
    const QByteArray given = own ? QByteArray() : qgetenv("QUORVEL_TEST_DISPLAY");
    if (!given.isEmpty()) {
        qputenv("DISPLAY", given);
        const QByteArray auth = qgetenv("QUORVEL_TEST_XAUTHORITY");
        if (!auth.isEmpty())
            qputenv("XAUTHORITY", auth);
        return true;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return false;
    }
    QString cookie;
    // Four 32-bit numbers, each padded to 8 hex digits (42 gives "0000002a"), make the 128-bit
    // cookie of 32 digits.
    for (int i = 0; i < 4; ++i)
        cookie += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // The server takes every cookie in its file whatever display it names.
    const QString serverAuth = m_dir.filePath(QStringLiteral("server"));
    const QString clientAuth = m_dir.filePath(QStringLiteral("client"));
    if (!addCookie(serverAuth, QStringLiteral(":0"), cookie, error))
        return false;
    // -displayfd 1: the server picks a free number and writes it to stdout.
    // -terminate: it ends when its last client goes, so a test that crashes
    // leaves no server behind.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-terminate"),
                                          QStringLiteral("-auth"),
                                          serverAuth, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24")});
    QByteArray number;
    // The number may arrive in pieces; the newline marks it complete.
    while (!number.contains('\n') && m_xvfb.waitForReadyRead(20000))
        number += m_xvfb.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty()) {
        *error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        return false;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(number);
    // Clients look a cookie up by display, so this entry has to wait for the real number.
    if (!addCookie(clientAuth, display, cookie, error))
        return false;
    qputenv("DISPLAY", display.toLatin1());
    qputenv("XAUTHORITY", clientAuth.toLocal8Bit());
    return true;
}
