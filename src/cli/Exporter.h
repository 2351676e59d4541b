#pragma once

#include "platform/core/FileWriter.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>

struct Format;
struct WriteOptions;

// Writes the films of the catalogue in `catalogueFolder`, in title order, onto `output` in the
// format's form, with every field and the paths of each film's picture and clip when they are
// in the media folder (relative to `outputFolder`, absolute when it is empty). With a genre,
// only the films the genre filter would show for it. Opens the catalogue for reading only.
// Returns how many films were written; throws platform::Error.
std::int64_t exportFilms(const QString& catalogueFolder, QIODevice& output, const Format& format,
                         const QString& genre = QString(), const QString& outputFolder = QString(),
                         const WriteOptions* options = nullptr);

// Writes a file whole through the one file writer (platform::WholeFileWriter): `write` fills a
// temporary file beside `path`, which takes the name only when every write, the flush, the sync
// and the close succeeded; on any failure the old file stays as it was, and platform::Error
// gives the system's reason. A target that is there and is not a regular file (a device, a FIFO,
// a folder) is refused.
void writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& write);

// While it lives, nothing this process writes may replace a file of the catalogue in
// `catalogueFolder` (its table file and the log, journal and shared-memory files beside it, by
// any name or link) or lie in its media folder: an export never writes over what it reads.
class CatalogueProtection {
public:
    explicit CatalogueProtection(const QString& catalogueFolder);

private:
    platform::WriteProtection files_;
    platform::WriteProtection media_;
};
