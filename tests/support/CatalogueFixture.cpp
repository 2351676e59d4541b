/*
 * Test fixtures that build a films catalogue in a temporary folder and open it through the
 * data-access classes. CatalogueFixture points the program's data root at its folder and, when
 * destroyed, restores the root it found; nested fixtures therefore unwind correctly only in
 * reverse order of creation. Construction does not throw on failure but keeps the message in
 * error_ for the test to check. OpenCatalogue then opens the films table of a built fixture under
 * a connection name of its own.
 */
#include "support/CatalogueFixture.h"

#include "films/CatalogueLayout.h"
#include "films/FilmsTable.h"
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"
#include "platform/engine/Field.h"
#include "platform/engine/Schema.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// Each step stops at the first failure with error_ set. The data root is switched only after the
// media folder exists, so an early failure leaves it as it was, and the destructor restores that
// same value.
CatalogueFixture::CatalogueFixture(const std::vector<FilmRow>& films)
    : previousRoot_(platform::dataRoot()) {
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return;
    }
    if (!QDir().mkpath(mediaFolder())) {
        error_ = QStringLiteral("cannot make %1").arg(mediaFolder());
        return;
    }
    platform::setDataRoot(root());
    try {
        db::createTable(baseFolder(), films::tableDefinition());
        appendFilms(films);
    } catch (const platform::Error& error) {
        error_ = error.message();
    }
}

CatalogueFixture::~CatalogueFixture() {
    platform::setDataRoot(previousRoot_);
}

QString CatalogueFixture::root() const {
    return dir_.path();
}
QString CatalogueFixture::baseFolder() const {
    return films::catalogueFolderIn(dir_.path());
}
QString CatalogueFixture::mediaFolder() const {
    return films::mediaFolderOf(baseFolder());
}

QString CatalogueFixture::tableFile() const {
    return films::tableFileOf(baseFolder());
}

// All rows go through one writer, which commits once after the last row. The column list comes
// from films::fieldNames(), so each row follows the table's field order.
void CatalogueFixture::appendFilms(const std::vector<FilmRow>& films) const {
    db::TableWriter writer(baseFolder(), films::kTableName);
    const QStringList columns = films::fieldNames();
    for (const FilmRow& film : films) {
        writer.append(films::rowFromRecord({film.name, film.ganre, film.img, film.info}, columns));
    }
    writer.commit();
}

QString CatalogueFixture::writeMediaFile(const QString& fileName,
                                         const QByteArray& contents) const {
    const QString path = QDir(mediaFolder()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        throw platform::Error(QStringLiteral("cannot write %1").arg(path));
    }
    return path;
}

// Titles, media names and descriptions carry the number padded to seven digits. Row 42 with the
// prefix "Film " gives "Film 0000042" and "f0000042", so text order matches number order. A count
// of zero or less yields an empty list.
std::vector<FilmRow> CatalogueFixture::numberedFilms(int count, const QString& prefix) {
    std::vector<FilmRow> films;
    films.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        films.push_back({prefix + number, QStringLiteral("драма"), QStringLiteral("f") + number,
                         QStringLiteral("Описание ") + number});
    }
    return films;
}

// The static counter gives each instance its own connection name (FixtureCatalogue1,
// FixtureCatalogue2, ...), so several catalogues can be open at once.
OpenCatalogue::OpenCatalogue(const CatalogueFixture& fixture) {
    static int opened = 0;
    const QString connection = QStringLiteral("FixtureCatalogue%1").arg(++opened);
    database.setDatabaseName(connection);
    database.setDriverName(QStringLiteral("STANDARD"));
    database.params() << QStringLiteral("PATH=") + fixture.baseFolder();
    table.setDatabaseName(connection);
    table.setTableName(films::kTableName);
    table.open();
    source.setDataSet(&table);
    table.setIndexName(films::kTitleIndex);
}

QString OpenCatalogue::value(const QString& fieldName) const {
    return table.fieldByName(fieldName)->asString();
}

// Collects the field's text for every row in the order the table presents them.
QStringList OpenCatalogue::column(const QString& fieldName) const {
    const int field = table.fieldByName(fieldName)->index();
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row) {
        values << table.rowText(row, field);
    }
    return values;
}

} // namespace testsupport
