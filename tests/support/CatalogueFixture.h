#pragma once

#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/Table.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace testsupport {

// One record of the Films table, fields in the table's order.
struct FilmRow {
    QString name;
    QString ganre = {};
    QString img = {};
    QString info = {};
};

// A throw-away data root laid out as the program expects it: base/Films.db holding the films
// given (in that physical order; the program browses them by title) and an empty media folder
// base/img/. The fixture is the program's data root while it lives; the previous root comes
// back when it goes.
class CatalogueFixture {
public:
    explicit CatalogueFixture(const std::vector<FilmRow>& films = {});
    ~CatalogueFixture();
    CatalogueFixture(const CatalogueFixture&) = delete;
    CatalogueFixture& operator=(const CatalogueFixture&) = delete;

    // False when the temporary folder or the table could not be made; the reason is in error().
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    QString root() const;
    QString baseFolder() const;  // <root>/base
    QString mediaFolder() const; // <root>/base/img
    QString tableFile() const;   // <root>/base/Films.db

    // Appends films to the table file in one transaction (not while a Table has a record of
    // it being posted).
    void appendFilms(const std::vector<FilmRow>& films) const;
    // Writes a file into the media folder and returns its full path.
    QString writeMediaFile(const QString& fileName, const QByteArray& contents) const;

    // `count` films named prefix + a zero-padded number, so that title order is number order;
    // for large catalogues.
    static std::vector<FilmRow> numberedFilms(int count, const QString& prefix = "Film ");

private:
    QTemporaryDir dir_;
    QString previousRoot_;
    QString error_;
};

// The fixture's catalogue opened the way the main window opens it: a "STANDARD" connection
// to base/ by absolute path, the table Films open, its index NameID current, and a data source
// over the table. Each instance registers its connection under a name of its own.
class OpenCatalogue {
public:
    explicit OpenCatalogue(const CatalogueFixture& fixture);

    db::Database database;
    db::Table table;
    db::DataSource source;

    // The current record's value of a field, by name.
    QString value(const QString& fieldName) const;
    // Every row's value of a field as the grid sees the rows.
    QStringList column(const QString& fieldName) const;
};

} // namespace testsupport
