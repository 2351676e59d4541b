// Collection files: read zipped (.tc) or as plain XML by Collection.cpp, written zipped with
// their covers by CollectionWriter.cpp.

#include "formats/Collection.h"
#include "formats/CollectionWriter.h"
#include "formats/Formats.h"

Format collectionFormat() {
    Format format;
    format.name = QStringLiteral("tellico");
    format.extensions = {QStringLiteral("tc"), QStringLiteral("xml")};
    format.writtenExtensions = {QStringLiteral("tc")};
    format.recognises = [](const QString& path, const QByteArray& head) {
        return looksLikeCollection(path, head);
    };
    // The collection reader names the fields it leaves out (FilmEntry::leftOut) and the covers
    // it cannot place (FilmEntry::mediaProblem); the importer reports both.
    format.reader = [](const QString& path, const QString&, const ReadOptions& options) {
        return openCollection(path, {options.keepExtra, options.firstGenre});
    };
    format.writer = [](QIODevice& output, const WriteOptions& options) {
        return std::make_unique<CollectionWriter>(output, options.mediaPathsFrom);
    };
    return format;
}
