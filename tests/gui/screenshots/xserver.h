#ifndef TEST_XSERVER_H
#define TEST_XSERVER_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The X display the screenshot tests draw on. scripts/test starts one for
// the whole run and names it in QUORVEL_TEST_DISPLAY (with its cookie file
// in QUORVEL_TEST_XAUTHORITY); without them a private Xvfb is started on a
// free display number, with a cookie of its own, and stopped at the end.
class TestXServer
{
public:
    ~TestXServer();
    // Points DISPLAY and XAUTHORITY at the server; false with a reason when
    // there is none to be had. `own`: a private server even when the run
    // shares one (a test that starts a window manager on it would change
    // every other test's pictures).
    bool start(QString* error, bool own = false);

private:
    QTemporaryDir m_dir;
    QProcess m_xvfb;
};

#endif // TEST_XSERVER_H
