#pragma once

#include <QString>
#include <cstdint>

enum class ExportFormat { Csv, Tsv, Json };

// Writes the films of the catalogue in `catalogueFolder`, in title order, to `path`: CSV (UTF-8
// with a byte order mark, so spreadsheet programs read Cyrillic right), TSV or JSON, with every
// field and the paths of each film's picture and clip when they are in the media folder
// (relative to the written file's folder). With a genre, only the films the genre filter would
// show for it. The file appears only when complete: it is written to a temporary file that
// replaces it at the end. Returns how many films were written; throws platform::Error.
std::int64_t exportFilms(const QString& catalogueFolder, const QString& path, ExportFormat format,
                         const QString& genre = QString());
