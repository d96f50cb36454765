#include "localdb/databaseutility.h"

// TEMPORARY until the profile lands: replaced before this reaches main.
QString g_tempUserId = "42";
QString DatabaseUtility::userId()
{
    return g_tempUserId;
}
