/*
 * Runs the five groups of analyzer tests one after another in one process and exits with 1 if
 * their results add up to anything but 0.
 */
#include "fixture.h"
#include "tests.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    AnalyzerFixture::setUpProcess();
    int failures = 0;
    failures += runConflictTests(argc, argv);
    failures += runLocalPassTests(argc, argv);
    failures += runRemovalTests(argc, argv);
    failures += runBuilderTests(argc, argv);
    failures += runRemotePassTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
