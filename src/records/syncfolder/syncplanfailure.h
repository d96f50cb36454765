#ifndef SYNCPLANFAILURE_H
#define SYNCPLANFAILURE_H

#include <QString>

// One path whose handling failed while a folder's plan was carried out.
class SyncPlanFailure
{
public:
    enum Reason {
        Unspecified = 0,
        UploadFailed = 1,
        DriveWriteLocked = 2,
        FileNotFound = 3,
        OtherReason = 4,
        NameTooLong = 5
    };

    SyncPlanFailure(const QString& path, Reason reason) : m_reason(reason), m_path(path) {}

    Reason reason() const { return m_reason; }
    QString path() const { return m_path; }

private:
    Reason m_reason;
    QString m_path;
};

#endif // SYNCPLANFAILURE_H
