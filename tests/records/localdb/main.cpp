/*
 * Runs the test suites one after another in a single process and exits with 0 when none reports
 * failures.
 */
#include "dbtest.h"
#include "tests.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DbTest::setUpDataLocation();
    int failures = 0;
    failures += runDatabaseTests(argc, argv);
    failures += runSyncFolderStorageTests(argc, argv);
    failures += runSnapshotStorageTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
