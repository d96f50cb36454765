/*
 * Declares the suite runners whose results main() adds up.
 */
#ifndef LOCALDB_TESTS_H
#define LOCALDB_TESTS_H

int runDatabaseTests(int argc, char* argv[]);
int runSyncFolderStorageTests(int argc, char* argv[]);
int runSnapshotStorageTests(int argc, char* argv[]);

#endif // LOCALDB_TESTS_H
