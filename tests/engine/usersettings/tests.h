#ifndef USERSETTINGS_TESTS_H
#define USERSETTINGS_TESTS_H

int runUserRecordTests(int argc, char* argv[]);
int runUserRowTests(int argc, char* argv[]);
int runDeclinedShareTests(int argc, char* argv[]);
int runLegacyImportTests(int argc, char* argv[]);
int runLegacyLoadingTaskTests(int argc, char* argv[]);

#endif // USERSETTINGS_TESTS_H
