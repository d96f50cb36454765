/*
 * Gives the run a temporary home, opens the local database and runs the four test groups one after
 * another in this process. The environment is set before the application object is built, so that
 * Qt's standard paths resolve below the temporary home. The exit code is 2 when the database does
 * not open, 1 when a group reports a failure and 0 otherwise.
 */
#include "tests.h"

#include "records/localdb/sqmanager.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {
// Points at a local of main() and is null before that, so testHome() can be called only while
// main() runs.
QTemporaryDir* home = nullptr;
}

QString testHome()
{
    return QDir(home->path()).canonicalPath();
}

int main(int argc, char* argv[])
{
    // A home of our own, with the data location outside any hidden folder
    // so that its own rule is what keeps documents out of it.
    QTemporaryDir dir;
    home = &dir;
    const QByteArray root = QDir(dir.path()).canonicalPath().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/appdata");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("DeviceConfig"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.2"));
    Utility::xClientId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    if (!sqManager::instance()->openDB())
        return 2;

    // Summed instead of returned at once, so that a failing group does not keep the later ones
    // from running.
    int failures = 0;
    failures += runConfigDocumentTests(argc, argv);
    failures += runConfigManagerTests(argc, argv);
    failures += runRemoteChangeTests(argc, argv);
    failures += runPreinstallTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
