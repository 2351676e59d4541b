#pragma once

#include <QString>
#include <QStringList>

namespace db {

// A named connection to a folder of local tables. The driver "STANDARD" keeps each table as one
// SQLite file named "<table>.db" in the folder that the parameter "PATH=..." names; a relative
// PATH is resolved under the data root (platform/core/DataRoot.h), never under the process's
// working folder, so a file dialog that moves the working folder changes nothing.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Tables find their connection by this name (see Table::setDatabaseName).
    void setDatabaseName(const QString& name);
    QString databaseName() const { return databaseName_; }

    void setDriverName(const QString& name) { driverName_ = name; }
    QString driverName() const { return driverName_; }

    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }

    // The folder that holds the tables: PATH resolved under the data root, separators
    // normalised ("." and "\" both accepted). Throws platform::Error for an unknown driver or
    // a missing PATH.
    QString tablesFolder() const;

    // The connection registered under `name`, or nullptr.
    static Database* byName(const QString& name);

private:
    QString databaseName_;
    QString driverName_;
    QStringList params_;
};

} // namespace db
