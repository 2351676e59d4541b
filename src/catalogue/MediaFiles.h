#pragma once

#include <QString>

// Where a film's picture and video lie: "<data root>/base/img/<media name><extension>".
QString mediaFilePath(const QString& mediaName, const QString& extension);

// The most characters a media name holds (the width of the catalogue's media name field).
inline constexpr int kMediaNameWidth = 64;

// The media name becomes a file name in the media folder. A name with a folder in it, or one
// naming a folder itself, could make a file land outside the media folder.
bool isPlainFileName(const QString& name);

// True when a file, folder or link of that name is there (a dangling link counts: writing
// through it would create a file elsewhere).
bool nameTaken(const QString& path);

// "poster (2).bmp" beside "poster.bmp": the first such name not yet taken, or empty.
QString freeNameLike(const QString& path);

// A media name made from a film's title, for a film whose source gives none: the title without
// the characters a file name cannot hold on any system (/ \ : * ? " < > | and control
// characters), runs of spaces made one, without leading or trailing spaces and full stops, cut
// to kMediaNameWidth characters. Empty when nothing is left.
QString mediaNameFromTitle(const QString& title);
