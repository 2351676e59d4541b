#pragma once

#include <QByteArray>
#include <QString>

// Files of other programs that the companion recognises but does not read. Each is refused with
// what it looks like, so that a collection of books is not read as a broken CSV file.

// What a Tellico collection of that type ("2") holds: "a Tellico book collection".
QString tellicoCollectionKind(const QString& type);

// What a GCstar collection of that type ("GCbooks") holds: "a GCstar book collection".
QString gcstarCollectionKind(const QString& type);

// What a Data Crow XML export whose first item is that element ("book") holds: "a Data Crow book
// export".
QString dataCrowExportKind(const QString& item);

// What the element holding the list of a program of Movie Collector's family ("bookinfo") says:
// "a Book Collector XML export"; empty for any other element.
QString collectorExportKind(const QString& element);

// The words that refuse a collection of something else than films.
QString onlyFilmCollections(const QString& kind);

// Why a file whose first bytes are `head` is not imported ("a GCstar book collection: only film
// collections are read"), or empty when it is none of the files known to be of another kind.
// Asked only after no reader has recognised the file.
QString unreadFileKind(const QString& path, const QByteArray& head);
