#pragma once

#include <QString>

namespace bench {

// Files of other film catalogue programs with `films` films each, for the import benchmark: a
// GCstar film collection (every film with genres, a synopsis, a comment and attributes the
// catalogue has no place for), an IMDb ratings export and a Letterboxd diary (every tenth film
// watched twice). Written as streams, so that their size costs no memory here.
void writeGcstarCollection(const QString& path, int films);
void writeImdbRatings(const QString& path, int films);
void writeLetterboxdDiary(const QString& path, int films);
// Ant Movie Catalog: its own catalogue in version 3.5 (texts in Windows-1251, every film's
// numbers and texts filled, a category of two genres) and its XML export of version 4.2 (every
// film with two fields the collector defined and an extra).
void writeAmcCatalogue(const QString& path, int films);
void writeAmcXmlExport(const QString& path, int films);

} // namespace bench
