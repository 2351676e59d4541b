#pragma once

#include "formats/Film.h"

#include <QString>
#include <cstdint>
#include <memory>

// Whether a file is a collection file by its contents: a zip, or text whose first thing (after a
// byte order mark and blanks) is markup and whose first element is a collection's root, however
// long the prolog, comments or document type before it. `head` is the file's first bytes.
bool looksLikeCollection(const QString& path, const QByteArray& head);

// The most a cover inside a zipped collection may unpack to, and the most pixels it may have.
constexpr std::int64_t kMaxCoverBytes = std::int64_t{64} << 20;
constexpr std::int64_t kMaxCoverPixels = std::int64_t{4096} * 4096;
// All covers of a zip together unpack to at most this many times the zip's size (plus one
// cover's limit): pictures are compressed already, and a zip that claims more is a bomb.
constexpr std::int64_t kCoverUnpackRatio = 10;

struct CollectionOptions {
    // Fields the films table has no place for (year, director, country, …) are written at the
    // end of the description, one line each ("Год: 1972"); otherwise each film lists them in
    // FilmEntry::leftOut.
    bool keepExtra = false;
    // Only the first of a film's genres; otherwise all that fit the genre field, joined by "; ".
    bool firstGenre = false;
};

// Films of a video collection file: the zipped form (a zip holding the collection XML, pictures
// under "images/") or its plain XML, both read as streams within fixed bounds (see
// CollectionXml.h and kMaxCoverBytes). The title; the genres; the plot as the description, or
// the comments when there is no plot; the cover, stored in the zip, inside the XML (base64), as
// a file:// link or a file name beside the collection (also in its "<name>_files" folder). A
// cover that cannot be found or read is left out and named in FilmEntry::mediaProblem.
// Throws platform::Error (with the line and column where there is one) when the file is not a
// well-formed video collection, breaks a bound, or memory runs out; that happens before the
// first film is handed out, or, for a cover in the zip, when its film is read.
std::unique_ptr<FilmSource> openCollection(const QString& path,
                                           const CollectionOptions& options = {});
