#ifndef DEVICECONFIG_TESTS_H
#define DEVICECONFIG_TESTS_H

#include <QString>

// The temporary home of the whole run: documents may choose places only
// below it.
QString testHome();

int runConfigDocumentTests(int argc, char* argv[]);
int runConfigManagerTests(int argc, char* argv[]);
int runRemoteChangeTests(int argc, char* argv[]);
int runPreinstallTests(int argc, char* argv[]);

#endif // DEVICECONFIG_TESTS_H
