#pragma once

#include "cli/Film.h"

#include <QString>
#include <memory>

// Whether a file's first bytes are those of a collection file: a zip, or the collection XML.
bool looksLikeCollection(const QByteArray& head);

// Films of a video collection file: the zipped form (a zip holding the collection XML, pictures
// under "images/") or its plain XML. Title, the first genre, plot as the description and the
// cover picture, which may be stored in the zip, inside the XML (base64) or as a file beside
// the collection (also in its "<name>_files" folder). Throws platform::Error with the line and
// column when the XML is not well formed or is not a video collection.
std::unique_ptr<FilmSource> openCollection(const QString& path);
