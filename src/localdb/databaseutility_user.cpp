/*
 * Looks up the user id under "userid" in the shared CloudProfile.
 */
#include "localdb/databaseutility.h"

#include "quorvel/cloudprofile.h"

QString DatabaseUtility::userId()
{
    return CloudProfile::instance()->value("userid");
}
