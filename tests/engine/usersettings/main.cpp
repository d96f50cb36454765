#include "../../support/settingsdb.h"
#include "tests.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    SettingsDb::setUpDataLocation("UserSettings");
    int failures = 0;
    failures += runUserRecordTests(argc, argv);
    failures += runUserRowTests(argc, argv);
    failures += runDeclinedShareTests(argc, argv);
    failures += runLegacyImportTests(argc, argv);
    failures += runLegacyLoadingTaskTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
