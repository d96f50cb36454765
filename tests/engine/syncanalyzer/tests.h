/*
 * Declares the entry points of the test groups, whose int results main adds up.
 */
#ifndef ANALYZERTESTS_H
#define ANALYZERTESTS_H

int runConflictTests(int argc, char* argv[]);
int runLocalPassTests(int argc, char* argv[]);
int runRemovalTests(int argc, char* argv[]);
int runBuilderTests(int argc, char* argv[]);
int runRemotePassTests(int argc, char* argv[]);

#endif // ANALYZERTESTS_H
