#pragma once

#include "films/Film.h"

#include <QList>
#include <QString>

// Reads the sample catalogue's source: UTF-8, tab-separated, a header of field names
// ("Name<TAB>Ganre<TAB>Img<TAB>Info") first, by which each value is taken; in values "\n" stands
// for a line break (stored as CR LF, as the catalogue keeps descriptions) and "\\" for a
// backslash. Rows with another number of values than the header are left out. Throws
// platform::Error when the file cannot be read or its header lacks a field.
QList<films::FilmRecord> readFilmsTsv(const QString& path);
