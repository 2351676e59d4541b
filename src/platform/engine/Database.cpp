/*
 * Keeps one process-wide registry of Database connections by name, which tables look up when they
 * open, and turns a connection's PATH parameter into its tables folder. The name setter and the
 * destructor both remove an entry only when it points at this object, so a destroyed connection is
 * never found by name.
 */
#include "platform/engine/Database.h"

#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QHash>

namespace db {

namespace {
// Connections by name, as tables look them up when they open.
QHash<QString, Database*>& registry() {
    static QHash<QString, Database*> connections;
    return connections;
}
} // namespace

Database::Database() = default;

Database::~Database() {
    // Another Database given the same name later replaced this entry and must stay findable.
    if (registry().value(databaseName_) == this) {
        registry().remove(databaseName_);
    }
}

void Database::setDatabaseName(const QString& name) {
    if (registry().value(databaseName_) == this) {
        registry().remove(databaseName_);
    }
    databaseName_ = name;
    // An empty name only unregisters. A second Database with an existing name takes that name's
    // entry over.
    if (!name.isEmpty()) {
        registry().insert(name, this);
    }
}

Database* Database::byName(const QString& name) {
    return registry().value(name, nullptr);
}

QString Database::tablesFolder() const {
    if (driverName_.compare(QLatin1String("STANDARD"), Qt::CaseInsensitive) != 0) {
        throw platform::Error(QStringLiteral("Unknown driver \"%1\" for database %2")
                                  .arg(driverName_, databaseName_));
    }
    // The first PATH parameter wins. A parameter with no '=' or nothing before it is skipped. For
    // example, "Path = data\cat" becomes "data/cat", resolved under the data root.
    for (const QString& param : params_) {
        const qsizetype equals = param.indexOf(QLatin1Char('='));
        if (equals > 0 &&
            param.left(equals).trimmed().compare(QLatin1String("PATH"), Qt::CaseInsensitive) == 0) {
            QString path = param.mid(equals + 1).trimmed();
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            return QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                              : platform::underDataRoot(path);
        }
    }
    throw platform::Error(QStringLiteral("Database %1 has no PATH parameter").arg(databaseName_));
}

} // namespace db
