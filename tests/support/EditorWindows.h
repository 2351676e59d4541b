#pragma once

#include "support/CatalogueFixture.h"
#include "support/ProgramFixture.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QToolButton;

namespace db {
class Table;
}

namespace platform {
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class StatusBar;
} // namespace platform

namespace testsupport {

using MediaFiles = std::vector<std::pair<QString, QByteArray>>;

// A catalogue (with media files written before the program starts) and the program's windows
// over it, the record editor shown and active as the main window's command leaves it.
class EditorProgram {
public:
    explicit EditorProgram(const std::vector<FilmRow>& films, const MediaFiles& media = {});
    ~EditorProgram();
    EditorProgram(const EditorProgram&) = delete;
    EditorProgram& operator=(const EditorProgram&) = delete;

    // False when the catalogue could not be made or the editor did not become active.
    bool ready() const { return ready_; }

    CatalogueFixture catalogue;

private:
    std::unique_ptr<ProgramWindows> windows_;
    bool ready_ = false;
};

// Shows the record editor as the main window's command does and waits until it is active.
bool showEditor();

// The record editor's controls, by their names in its window description.
platform::DBNavigator* editorNavigator();
platform::DBGrid* editorGrid();
platform::DBEdit* editorGenre();
platform::DBEdit* editorMediaName();
platform::DBMemo* editorDescription();
QToolButton* editorImportButton();

// The main window's controls that follow the current record.
platform::DBGrid* mainList();
platform::DBEdit* mainGenre();
platform::DBEdit* mainMediaName();
platform::DBMemo* mainDescription();
QLabel* mainPicture();
platform::StatusBar* mainStatusBar();
QAction* mainPlayCommand();
QToolButton* mainPlayButton();

// The catalogue's table as the main window owns it, and a field of its current record.
db::Table* catalogueTable();
QString currentValue(const QString& fieldName);

// Width of the main window's picture, 0 when it shows none.
int mainPictureWidth();
// Whether the play command is on, menu item and tool button alike.
bool playCommandEnabled();

// A square bitmap file's bytes; the side tells pictures apart.
QByteArray bitmapBytes(int side);

// Types into whatever has the focus, one key at a time, Cyrillic included.
void typeIntoFocus(const QString& text);

} // namespace testsupport
