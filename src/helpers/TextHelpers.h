#pragma once

#include <QString>

// String and file routines shared by the windows. They keep no state and return their string
// results through the last parameter.

// The last component of Path (after the last slash or backslash). Mode 1 gives it whole; any
// other mode gives it without its extension, unless the only full stop starts the name.
// A path ending in a separator gives an empty result.
void FileNameOfPath(const QString& Path, unsigned char Mode, QString& Result);

// S with every Russian and Latin small letter (ё included) replaced by its capital; all other
// characters are kept.
void UpperCyrLat(const QString& S, QString& Result);

// Appends to Dest the characters of Source that are (Mode 1) or are not (Mode 2) in CharSet,
// and empties Source. Any other mode is a programming error: a message box says so and neither
// string changes.
void FilterChars(QString& Source, const QString& CharSet, int Mode, QString& Dest);

// True when Path cannot be opened for reading as a file: it does not exist, names a folder, or
// is a name the file system rejects or cannot read. Never throws.
bool FileMissing(const QString& Path);

// The folder of the running program's file, ending in '/'.
void ProgramFolder(QString& Result);
