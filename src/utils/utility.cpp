/*
 * Defines the storage of Utility's static strings, empty until assigned.
 */
#include "utils/utility.h"

QString Utility::appFolderPath;
QString Utility::xClientId;
