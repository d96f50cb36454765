#ifndef UTILITY_H
#define UTILITY_H

#include <QString>

// Static helpers shared by every subsystem. Each area adds its functions in a
// section of its own and implements them in a source file of its own
// (utility.cpp, utility_files.cpp, ...), so that the class stays one
// declaration.
class Utility
{
public:
    static QString appFolderPath;
    static QString xClientId;
};

#endif // UTILITY_H
