#pragma once

#include "cli/Film.h"

#include <QString>
#include <memory>

// The kinds of files the import reads.
enum class SourceKind { Csv, Tsv, DelimitedText, Json, Collection };

// The kind of a source file: from --format when given (csv, tsv, json, tc, xml), else from its
// contents (a zip, an XML collection, JSON) and then its extension (.csv, .tsv/.tab); other text
// is delimited text whose delimiter the header line shows.
SourceKind sourceKind(const QString& path, const QString& format);
bool isKnownSourceFormat(const QString& format);

// Films of a video collection file: the zipped form (a zip holding the collection XML, pictures
// under "images/") or its plain XML. Title, the first genre, plot as the description and the
// cover picture, which may be stored in the zip, inside the XML (base64) or as a file beside
// the collection (also in its "<name>_files" folder). Throws platform::Error with the line and
// column when the XML is not well formed or is not a video collection.
std::unique_ptr<FilmSource> openCollection(const QString& path);
