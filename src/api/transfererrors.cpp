#include "api/transfererrors.h"

#include "api/transferstall.h"

#include <QList>

#include <functional>

namespace TransferErrors {

namespace {

const int kWriteLocked = 7101;

enum class Header { Any, WriteLocked, OtherValue, Absent, NotWriteLocked };

struct Row
{
    QList<int> codes;   // empty: every code
    Header header;
    Outcome outcome;
};

Outcome make(std::function<void(Outcome&)> fill)
{
    Outcome o;
    fill(o);
    return o;
}

bool headerMatches(Header wanted, int value, bool present)
{
    switch (wanted) {
    case Header::Any: return true;
    case Header::WriteLocked: return value == kWriteLocked;
    case Header::OtherValue: return present && value != kWriteLocked;
    case Header::Absent: return !present;
    case Header::NotWriteLocked: return value != kWriteLocked;
    }
    return false;
}

Outcome lookUp(const QList<Row>& rows, QNetworkReply* reply)
{
    // Left without an answer and given up (TransferStall), an upload or a
    // download alike: the connection may well be up, the service did not
    // answer this request. It fails like any other failure and is tried
    // again after the folder's back-off; taken as a lost connection, it
    // would be sent again at once into the same silence, and a download
    // would take the whole client offline with it.
    if (TransferStall::isGivenUp(reply))
        return make([](Outcome& o) {
            o.errorCodeLabel = "no answer in time";
            o.readsErrorCode = false;
            o.givenUp = true;
        });
    if (isCutAnswer(reply))
        return make([](Outcome& o) {
            o.errorCodeLabel = "answer cut short";
            o.readsErrorCode = false;
        });
    const int code = int(reply->error());
    const bool present = reply->hasRawHeader("X-Error-Code");
    const int value = serviceErrorCode(reply);
    for (const Row& row : rows) {
        if ((row.codes.isEmpty() || row.codes.contains(code)) && headerMatches(row.header, value, present))
            return row.outcome;
    }
    return Outcome();
}

const int kDenied = QNetworkReply::ContentAccessDenied;            // 403
const int kNotPermitted = QNetworkReply::ContentOperationNotPermittedError;  // 405

} // namespace

int serviceErrorCode(QNetworkReply* reply)
{
    if (!reply->hasRawHeader("X-Error-Code"))
        return -1;
    bool ok = false;
    const int value = reply->rawHeader("X-Error-Code").trimmed().toInt(&ok);
    return ok ? value : -1;
}

bool isCutAnswer(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::RemoteHostClosedError
           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

Outcome forUpload(QNetworkReply* reply)
{
    static const QList<Row> rows = {
        // The service not there at all (the connection refused, as while
        // it starts again) is as lost as a dropped connection: the upload
        // waits for its return instead of failing and waiting for the run's
        // next retry.
        { { 1, 2, 3, 4, 5, 7, 99, 102, 103, 104 }, Header::Any, make([](Outcome& o) {
              o.pause = true;
              o.lines[0] = "UploadManager:OperationCanceledError";
          }) },
        { { 299 }, Header::Any, make([](Outcome& o) { o.errorCodeLabel = "unknown content"; }) },
        { { 301 }, Header::Any, make([](Outcome& o) {
              o.lines[0] = "UploadManager:ProtocolUnknownError";
              o.internetConnectionLost = true;
          }) },
        { { kDenied, kNotPermitted }, Header::WriteLocked, make([](Outcome& o) {
              o.lines[0] = "UploadManager:ContentOperationNotPermittedError";
              o.lines[1] = "The drive is write-locked!";
              o.errorCodeLabel = "Access denied";
              o.driveWriteLocked = true;
          }) },
        { { kDenied }, Header::NotWriteLocked, make([](Outcome& o) {
              o.lines[0] = "UploadManager:ContentAccessDenied";
              o.errorCodeLabel = "Access denied";
          }) },
        { { kNotPermitted }, Header::OtherValue, make([](Outcome& o) {
              o.lines[0] = "UploadManager:ContentOperationNotPermittedError";
              o.errorCodeLabel = "Access denied";
          }) },
        { { kNotPermitted }, Header::Absent, make([](Outcome& o) {
              o.lines[0] = "UploadManager:ContentOperationNotPermittedError";
              o.errorCodeLabel = "Access denied";
              o.relogin = true;
              o.authenticationFailure = true;
          }) },
        { {}, Header::Any, make([](Outcome& o) { o.errorCodeLabel = "default fail"; }) },
    };
    return lookUp(rows, reply);
}

Outcome forDownload(QNetworkReply* reply)
{
    static const QList<Row> rows = {
        { { 2, 4, 5, 99 }, Header::Any, make([](Outcome& o) {
              o.lines[0] = "DownloadManager:OperationCanceledError";
              o.internetConnectionLost = true;
              o.readsErrorCode = false;
          }) },
        { { 1, 3 }, Header::Any, make([](Outcome& o) {
              o.internetConnectionLost = true;
              o.readsErrorCode = false;
          }) },
        { { kDenied, kNotPermitted }, Header::WriteLocked, make([](Outcome& o) {
              o.lines[0] = "The drive is write-locked!";
              o.errorCodeLabel = "Access denied";
              o.driveWriteLocked = true;
          }) },
        { { kDenied }, Header::NotWriteLocked, make([](Outcome& o) { o.errorCodeLabel = "Access denied"; }) },
        { { kNotPermitted }, Header::OtherValue, make([](Outcome& o) { o.errorCodeLabel = "Access denied"; }) },
        { { kNotPermitted }, Header::Absent, make([](Outcome& o) {
              o.lines[0] = "Can't authenticate user, need a relogin";
              o.errorCodeLabel = "Access denied";
              o.relogin = true;
              o.authenticationFailure = true;
          }) },
        { { 299 }, Header::Any, make([](Outcome& o) { o.errorCodeLabel = "unknown content"; }) },
        { {}, Header::Any, make([](Outcome& o) { o.errorCodeLabel = "default fail"; }) },
    };
    return lookUp(rows, reply);
}

} // namespace TransferErrors
