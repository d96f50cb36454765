#ifndef TRANSFERERRORS_H
#define TRANSFERERRORS_H

#include <QNetworkReply>

// What a failed transfer reply means, by network error and the service's
// "X-Error-Code": one table for uploads and one for downloads.
//
// Write-locked drives answer 403 or 405 with "X-Error-Code: 7101" (Qt: 201
// ContentAccessDenied, 202 ContentOperationNotPermitted). A 403 without it
// refuses that one item and never signs the user out; only a 405 without
// any "X-Error-Code" asks for a new sign-in.
namespace TransferErrors {

struct Outcome
{
    bool pause = false;                 // the connection is lost: wait to be resumed
    bool internetConnectionLost = false;
    bool driveWriteLocked = false;
    bool authenticationFailure = false;
    bool relogin = false;               // emit authenticateError(true)
    bool readsErrorCode = true;         // the body's SOAP error goes with the failure
    bool givenUp = false;               // no answer in time: TransferStall::givenUpText() goes with it
    const char* lines[2] = { nullptr, nullptr };  // debug lines
    const char* errorCodeLabel = nullptr;         // shown before the error code
};

Outcome forUpload(QNetworkReply* reply);
Outcome forDownload(QNetworkReply* reply);

// The decimal value of "X-Error-Code", -1 when absent or not a number.
int serviceErrorCode(QNetworkReply* reply);

// An answer cut short: its head came, and the connection closed before
// the body it announced was in. The service answered, so the connection is
// not what failed but this answer: it fails its request like any other
// failure (and is tried again after the folder's back-off), instead of
// sending the client offline until the next reachability check, which
// finds the service up and meets the same cut again at once.
bool isCutAnswer(QNetworkReply* reply);

} // namespace TransferErrors

#endif // TRANSFERERRORS_H
