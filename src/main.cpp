/*
 * Starts the program; the process exit code is what runQuorvelSync() returns.
 */
#include "startup.h"

int main(int argc, char *argv[])
{
    return runQuorvelSync(argc, argv);
}
