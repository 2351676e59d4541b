#pragma once

#include "formats/Formats.h"
#include "platform/core/Error.h"

#include <cstdlib>

// Every film of `path` read through the registry's reader of the named format, as an import
// reads a source: errors that stop the file are what a reader may throw; anything else is a
// finding.
inline void readAllFilms(const QString& formatName, const QString& path,
                         const ReadOptions& options = {}) {
    const Format* format = formatNamed(formatName);
    if (!format || !format->reader) {
        std::abort();
    }
    try {
        const std::unique_ptr<FilmSource> source = format->reader(path, path, options);
        FilmEntry entry;
        while (source->next(entry)) {
            (void)source->done();
        }
    } catch (const platform::Error&) {
    }
}
