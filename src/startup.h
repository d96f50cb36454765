#ifndef STARTUP_H
#define STARTUP_H

#include <QString>
#include <QStringList>

// What the command line selects. Only the first argument after the program
// name chooses the mode; every later one is a value of that mode.
struct StartupOptions
{
    bool showWindow = true;
    QString apiRoot;
    QString autoplay;
    QString addFolders;
    QString uploadNow;
    QString sharePaths;
    bool showQuorvelFolder = false;
};

// The normal API root: HTTPS when TLS is available, plain HTTP otherwise.
QString defaultApiRoot(bool tlsSupported);

// Reads the argument list (program name first). Lists of values are joined
// with "::"; apiRoot is the root to keep when no mode replaces it.
StartupOptions readCommandLine(const QStringList &arguments, const QString &apiRoot);

// The folder that "-showQuorvelFolder" opens: "Quorvel" under the documents
// folder, or under the home folder; empty when neither exists.
QString quorvelFolderToShow();

// The whole start-up sequence; returns the process exit code.
int runQuorvelSync(int &argc, char **argv);

#endif // STARTUP_H
