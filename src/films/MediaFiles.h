#pragma once

#include "films/Film.h"

#include <QString>

// The media-name rules: what a media name may hold, how a name is made from a title, how a
// clash is numbered, what counts as a clip. The record editor's picture import, the main window
// and the companion all use these, and no other.

// The most characters a media name holds (the width of the catalogue's media name field).
inline constexpr int kMediaNameWidth = films::kMediaNameWidth;

namespace films {

// The one rule for which files a media name stands for, used by the window, check, the exports,
// the import and the web page alike: "<media folder>/<name>.bmp" and ".avi", where a name with
// folders in it reaches into subfolders ("sub/x" is "sub/x.bmp"; "\\" is read as "/", as the
// catalogue's older copies wrote it). An empty name, an absolute one ("/x", "C:x") and one that
// leads out of the media folder ("../x", "sub/../../x") stand for no file.
struct MediaPlace {
    QString name;    // the name inside the media folder, "/" between folders: "sub/x"
    QString picture; // "<media folder>/sub/x.bmp"
    QString clip;    // "<media folder>/sub/x.avi"
    bool valid() const { return !name.isEmpty(); }
    // The picture's and the clip's names inside the media folder ("sub/x.bmp").
    QString pictureName() const;
    QString clipName() const;
};
MediaPlace mediaPlaceIn(const QString& mediaFolder, const QString& mediaName);

} // namespace films

// Where a film's picture and video lie under the data root's media folder, by the rule above.
// Empty for a name that stands for no file: such a name is not followed.
QString mediaFilePath(const QString& mediaName, const QString& extension);

// The one set of characters no file name the catalogue makes may hold, on any system it travels
// between: / \ : * ? " < > | and the control characters.
bool isForbiddenInFileName(QChar ch);

// The same set as a text of characters for FilterChars, without the double quote: the
// description export's suggested file name has always kept it (the save dialog shows the name
// for the user to correct).
QString forbiddenInSuggestedFileName();

// The media name becomes a file name in the media folder. A name with a folder in it, or one
// naming a folder itself, could make a file land outside the media folder.
bool isPlainFileName(const QString& name);

// The one clash-numbering rule: "base (n)", with `base` cut (and its trailing spaces dropped)
// so that the whole fits `width` characters.
QString numberedMediaName(const QString& base, int number, int width = kMediaNameWidth);

// "poster (2).bmp" beside "poster.bmp": the first numbered name (numberedMediaName) not yet
// taken, or empty.
QString freeNameLike(const QString& path);

// A media name made from a film's title, for a film whose source gives none: the title without
// the characters of isForbiddenInFileName, runs of spaces made one, without leading or trailing
// spaces and full stops, cut to kMediaNameWidth characters. Empty when nothing is left.
QString mediaNameFromTitle(const QString& title);

// Whether the file is an AVI clip: a RIFF file of the form "AVI ".
bool isAviClip(const QString& path);
