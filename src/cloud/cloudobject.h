#ifndef CLOUDOBJECT_H
#define CLOUDOBJECT_H

#include <QString>

// Root of the cloud object model: anything the service knows by an id.
class CloudObject
{
public:
    CloudObject() = default;
    explicit CloudObject(const QString& id) : m_id(id) {}
    virtual ~CloudObject() = default;

    const QString& id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }

    bool operator==(const CloudObject& other) const { return m_id == other.m_id; }
    bool operator!=(const CloudObject& other) const { return !(*this == other); }

private:
    QString m_id;
};

class CloudPermissionObject : public CloudObject
{
public:
    CloudPermissionObject() = default;
    explicit CloudPermissionObject(const QString& id) : CloudObject(id) {}
};

// A folder or document: an id and a name.
//
// The name is what the service reports and is kept as data: it may be "..",
// contain "/" or NUL. Nothing in the cloud model turns it into a local path;
// code that joins it to a local folder must first check it with
// Utility::isSafePathComponent.
class CloudFileObject : public CloudPermissionObject
{
public:
    CloudFileObject() = default;
    explicit CloudFileObject(const QString& name) : m_name(name) {}
    CloudFileObject(const QString& name, const QString& id)
        : CloudPermissionObject(id), m_name(name) {}

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

private:
    QString m_name;
};

#endif // CLOUDOBJECT_H
