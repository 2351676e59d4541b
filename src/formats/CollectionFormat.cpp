// Collection files, zipped (.tc) or as plain XML: read by Collection.cpp, not written.

#include "formats/Collection.h"
#include "formats/Formats.h"

Format collectionFormat() {
    Format format;
    format.name = QStringLiteral("tc");
    format.extensions = {QStringLiteral("tc"), QStringLiteral("xml")};
    format.recognises = [](const QString& path, const QByteArray& head) {
        return looksLikeCollection(path, head);
    };
    // The collection reader names the fields it leaves out (FilmEntry::leftOut) and the covers
    // it cannot place (FilmEntry::mediaProblem); the importer reports both.
    format.reader = [](const QString& path, const QString&, const ReadOptions& options) {
        return openCollection(path, {options.keepExtra, options.firstGenre});
    };
    return format;
}
