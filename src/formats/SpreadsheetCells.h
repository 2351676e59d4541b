#pragma once

#include <QByteArray>
#include <QString>

// Spreadsheet programs take a cell of a CSV or TSV file that begins with '=', '+', '-', '@', a
// tab or a carriage return for a formula, and run it when the file is opened. Such a cell is
// written with an apostrophe before it, inside quotes: the usual neutralisation, which
// spreadsheets show as text. So that the import can take that apostrophe away again without
// touching a title that really begins with one, the rule reads both ways:
//
// - reading: a cell that begins with an apostrophe followed by one of those characters or by
//   another apostrophe loses its first apostrophe; any other cell is taken as it is;
// - writing: an apostrophe goes before a cell that begins with one of those characters, and
//   before a cell that reading would otherwise shorten ("'=x" is written "''=x").
//
// So every value comes back exactly as it was written; `--raw` writes and reads cells as they
// are, for programs that are not spreadsheets.

// Whether a cell's value must be written neutralised, and what it is then (UTF-8).
bool needsNeutralising(const QByteArray& utf8);
QByteArray neutralised(const QByteArray& utf8);

// A cell as read back: one neutralising apostrophe taken away.
QString restoredCell(const QString& cell);
