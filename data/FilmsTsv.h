#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads the sample catalogue's source: UTF-8, tab-separated, the header
// "Name<TAB>Ganre<TAB>Img<TAB>Info" first; in values "\n" stands for a line break (stored as
// CR LF, as the catalogue keeps descriptions) and "\\" for a backslash. Returns one list of
// values per film. Throws platform::Error when the file cannot be read.
QList<QStringList> readFilmsTsv(const QString& path);
