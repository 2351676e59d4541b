#include "catalogue/Unit1.h"

#include "catalogue/FilmAnnouncer.h"
#include "editor/Unit2.h"
#include "films/CatalogueLayout.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "filter/Unit3.h"
#include "helpers/TextHelpers.h"
#include "platform/core/Codepage.h"
#include "platform/core/DataRoot.h"
#include "platform/core/FileWriter.h"
#include "platform/core/TextRules.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Picture.h"
#include "platform/services/Shell.h"
#include "startup/Resources.h"
#include "startup/Unit4.h"
#include "startup/Unit6.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

// The connection's folder: the catalogue's tables are in the catalogue folder under the data
// root.
const QString kCatalogueDriver = QStringLiteral("STANDARD");
const QString kCatalogueFolder = QStringLiteral("PATH=.\\") + films::kCatalogueFolderName;

const QString kCountCaption = QStringLiteral(" Всего записей: ");
constexpr int kCountPanelWidth = 120;
constexpr int kLargestCountShownWhole = 1'000'000;
const QString kSaveTitle = QStringLiteral(" Сохранить описание фильма: ");

// The description file's bytes: Windows-1251 as the catalogue's files have always been, or
// UTF-8 with a byte order mark when the text holds a character Windows-1251 does not have.
QByteArray descriptionBytes(const QString& text) {
    if (const std::optional<QByteArray> cp1251 = platform::toWindows1251(text)) {
        return *cp1251;
    }
    return platform::kUtf8Bom + text.toUtf8();
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), Database1(new db::Database), Table1(new db::Table(this)),
      DataSource1(new db::DataSource(this)), ui_(std::make_unique<Ui::TForm1>()) {
    LoadProgramResources();
    ui_->setupUi(this);
    applyLook();
    connectCommands();
    qApp->installEventFilter(this);
    Creat_();
}

TForm1::~TForm1() {
    // No handler may run while the window comes apart: the data source goes with the window's
    // children, and the bound edits it leaves would otherwise announce their emptied text to a
    // window that is half gone.
    qApp->removeEventFilter(this);
    ui_->Edit1->disconnect(this);
    ui_->DBEdit2->disconnect(this);
    DataSource1->disconnect(this);
    // Ending the program drops a record still being edited: nothing unposted is written.
    delete Database1;
}

void TForm1::applyLook() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(platform::namedFont(QStringLiteral("MS Sans Serif"), 11));
    // The client area below the menu is what has the fixed size; the window follows whatever
    // height the menu bar takes with the font and style it ends up with.
    ui_->centralwidget->setFixedSize(715, 442);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    platform::setWindowColor(ui_->centralwidget, platform::cl3DLight());
    ui_->N3->setSeparator(true);

    const QFont verdanaBold = platform::namedFont(QStringLiteral("Verdana"), 11, true);
    for (QWidget* control :
         {static_cast<QWidget*>(ui_->Edit1), static_cast<QWidget*>(ui_->DBEdit1),
          static_cast<QWidget*>(ui_->DBGrid1), static_cast<QWidget*>(ui_->DBMemo1)}) {
        control->setFont(verdanaBold);
        platform::setControlColor(control, platform::cl3DLight());
    }
    platform::setTextColor(ui_->Edit1, QColor(Qt::darkBlue));
    platform::setTextColor(ui_->DBGrid1, QColor(Qt::black));
    ui_->DBGrid1->setReadOnly(true);
    ui_->StatusBar1->addPanel(countPanelWidth());
    ui_->StatusBar1->addPanel(50);
}

// The count's panel is 120 pixels wide, or as much wider as the font in use needs to show a
// count of a million whole: a substitute font runs wider than the one the layout was made for.
int TForm1::countPanelWidth() const {
    return std::max(kCountPanelWidth,
                    ui_->StatusBar1->panelWidthFor(recordCountText(kLargestCountShownWhole)));
}

void TForm1::connectCommands() {
    const auto handle = [this](QAction* item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    handle(ui_->N2, &TForm1::N2Click);
    handle(ui_->N4, &TForm1::N4Click);
    handle(ui_->N6, &TForm1::N6Click);
    handle(ui_->N8, &TForm1::N8Click);
    handle(ui_->N9, &TForm1::N9Click);
    handle(ui_->N10, &TForm1::N10Click);
    handle(ui_->N11, &TForm1::N11Click);

    // A tool button runs its menu item at the press of the mouse button, not the release; the
    // item itself does nothing while it is disabled.
    const auto link = [this](QToolButton* button, QAction* item) {
        connect(button, &QToolButton::pressed, item, &QAction::trigger);
    };
    link(ui_->ToolButton1, ui_->N6);
    link(ui_->ToolButton2, ui_->N2);
    link(ui_->ToolButton3, ui_->N10);
    link(ui_->ToolButton4, ui_->N11);
    link(ui_->ToolButton5, ui_->N4);

    connect(ui_->Edit1, &QLineEdit::textChanged, this, [this] { ChangeEdit(); });
    connect(ui_->DBEdit2, &QLineEdit::textChanged, this, [this] { ChangeIMG(); });
    // The record count stays true when records are added or deleted (a filter leaves it).
    connect(DataSource1, &db::DataSource::dataSetChanged, this, [this] {
        if (Table1->active()) {
            showRecordCount();
        }
    });
}

void TForm1::OpenCatalogueAhead() {
    db::Database catalogue;
    catalogue.setDriverName(kCatalogueDriver);
    catalogue.params() << kCatalogueFolder;
    db::Table::openAhead(catalogue, films::kTableName);
}

// Window creation: opens the catalogue and binds the window's controls to it. A step that
// fails ends the handler there, after the error box; the window still opens.
void TForm1::Creat_() {
    platform::guarded([this] {
        if (Form5) {
            Form5->show();
        }
        Database1->setDatabaseName(QStringLiteral("MyNewAlias"));
        Database1->setDriverName(kCatalogueDriver);
        Database1->params().clear();
        Database1->params() << kCatalogueFolder;

        Table1->setDatabaseName(QStringLiteral("MyNewAlias"));
        Table1->setTableName(films::kTableName);
        Table1->open();

        DataSource1->setDataSet(Table1);

        // The list first: controls bound to one source hear of a move in the order they were
        // bound, and a screen reader speaks the list's new item as soon as it handles its
        // focus, which would otherwise wait behind the picture and the play command's state.
        ui_->DBGrid1->setDataSource(DataSource1);
        ui_->DBGrid1->addColumn(films::kTitleField);
        ui_->DBEdit1->setDataSource(DataSource1);
        ui_->DBEdit1->setDataField(films::kGenreField);
        ui_->DBEdit2->setDataSource(DataSource1);
        ui_->DBEdit2->setDataField(films::kMediaField);
        ui_->DBMemo1->setDataSource(DataSource1);
        ui_->DBMemo1->setDataField(films::kDescriptionField);

        showRecordCount();

        Table1->setIndexName(films::kTitleIndex);
        Table1->first();
        // Screen readers hear of every move of the list that the focus does not show.
        new FilmAnnouncer(DataSource1, ui_->StatusBar1);

        moveProgressBarIntoStatusBar();
    });
    showOpeningNote();
}

// An upgrade of an older catalogue, made once while opening, or the reason a read-only one is
// shown in its old order: said once the window is on screen, not over the splash window.
void TForm1::showOpeningNote() {
    const QString note = Table1->openingNote();
    if (!note.isEmpty()) {
        QTimer::singleShot(0, this, [note] { platform::showMessage(note); });
    }
}

QString TForm1::recordCountText(int records) {
    return kCountCaption + QString::number(records);
}

void TForm1::showRecordCount() {
    ui_->StatusBar1->setPanelText(0, recordCountText(Table1->tableRecordCount()));
}

QProgressBar* TForm1::progressBar() const {
    return ui_->ProgressBar1;
}

void TForm1::moveProgressBarIntoStatusBar() {
    QProgressBar* bar = ui_->ProgressBar1;
    bar->setParent(ui_->StatusBar1);
    bar->setValue(0);
    const int top = 2;
    // Right after the count's panel, wherever its width puts that.
    bar->setGeometry(ui_->StatusBar1->panelLeft(1), top, 150, ui_->StatusBar1->height() - top);
    bar->show();
}

// Title search: moves to the first title not smaller than the text typed so far.
void TForm1::ChangeEdit() {
    platform::guarded([this] {
        QString text = ui_->Edit1->text();
        if (text.isEmpty()) {
            return;
        }
        QString capital;
        UpperCyrLat(text.left(1), capital);
        text.replace(0, 1, capital);
        Table1->findNearest(text);
        // The found title heads the list, the titles that follow it below: what the user
        // looks for next while typing.
        ui_->DBGrid1->showCurrentRowAtTop();
    });
}

QString TForm1::currentImg() const {
    return Table1->active() ? Table1->fieldByName(films::kMediaField)->displayText()
                            : ui_->DBEdit2->text();
}

// Keeps the picture and the play command in step with the current film's media name.
void TForm1::ChangeIMG() {
    platform::guarded([this] {
        const QString name = ui_->DBEdit2->text();
        // A media name leading out of the media folder gives no path: nothing there is shown.
        showPicture(mediaFilePath(name, films::kPictureExtension));
        if (FileMissing(mediaFilePath(name, films::kVideoExtension))) {
            ui_->MediaPlayer1->close();
            ui_->Panel1->hide();
            setPlayCommandEnabled(false);
        } else {
            setPlayCommandEnabled(true);
        }
    });
}

// A picture file that cannot be read at all (not there, empty, a folder, a pipe, a device, not
// readable by this user) is no error: the film simply has no picture. One that is there but is
// no valid bitmap throws before anything changes, so the previous state stays.
void TForm1::showPicture(const QString& path) {
    if (path.isEmpty()) {
        ui_->Image1->clear();
        return;
    }
    try {
        ui_->Image1->setPixmap(platform::loadBitmap(path));
    } catch (const platform::UnreadablePicture&) {
        ui_->Image1->clear();
    }
}

void TForm1::setPlayCommandEnabled(bool enabled) {
    ui_->N11->setEnabled(enabled);
    ui_->ToolButton4->setEnabled(enabled);
}

// Plays the current film's clip inside the video panel.
void TForm1::N11Click() {
    platform::guarded([this] {
        // A closed catalogue fails here with the engine's error, before the player is touched.
        Table1->fieldByName(films::kMediaField);
        ui_->MediaPlayer1->setFileName(mediaFilePath(currentImg(), films::kVideoExtension));
        ui_->MediaPlayer1->open();
        ui_->Panel1->show();
        ui_->MediaPlayer1->setDisplay(ui_->Panel1);
        ui_->MediaPlayer1->setDisplayRect(ui_->Panel1->contentsRect());
        ui_->MediaPlayer1->play();
        setPlayCommandEnabled(false);
    });
}

// Saves the current film's description to a text file the user names.
void TForm1::N2Click() {
    platform::guarded([this] {
        const QString title = Table1->fieldByName(films::kTitleField)->displayText();
        SaveDialog1.setTitle(kSaveTitle + title);
        QString source = title;
        QString suggested;
        FilterChars(source, forbiddenInSuggestedFileName(), 2, suggested);
        SaveDialog1.setFileName(suggested);
        SaveDialog1.setDefaultExt(QStringLiteral(".txt"));
        SaveDialog1.setFilter(QStringLiteral("TXT|*.txt"));
        if (!SaveDialog1.execute(this)) {
            return;
        }
        platform::writeFileWhole(SaveDialog1.fileName(), descriptionBytes(ui_->DBMemo1->text()));
    });
}

// Ends the message loop at once. quit() would first ask every window to close and give up
// when one refuses, and the secondary windows refuse: closing them only hides them.
void TForm1::N4Click() {
    platform::guarded([] { QCoreApplication::exit(0); });
}

// The filter command toggles: it lifts an active filter, or opens the genre filter window.
void TForm1::N6Click() {
    platform::guarded([this] {
        if (Table1->filtered()) {
            Table1->setFiltered(false);
        } else if (Form3) {
            Form3->show();
            Form3->raise();
            Form3->activateWindow();
        }
    });
}

void TForm1::N8Click() {
    platform::guarded([] {
        if (Form6) {
            Form6->show();
            Form6->setVisible(true);
            Form6->raise();
        }
    });
}

// The help page opens in the desktop's application for it; a missing page shows nothing.
void TForm1::N9Click() {
    platform::guarded([] { platform::openDocument(films::helpPage()); });
}

void TForm1::N10Click() {
    platform::guarded([] {
        if (Form2) {
            Form2->show();
            Form2->raise();
            Form2->activateWindow();
        }
    });
}

// The main window's close ends the program, whatever other windows are open.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    N4Click();
}

// The menu's shortcuts belong to the commands in every window of the program: an edit that
// has the focus does not keep Ctrl+A (select all) or any other of them for itself.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && !QApplication::activeModalWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* item : {ui_->N2, ui_->N4, ui_->N6, ui_->N10, ui_->N9}) {
            if (item->shortcut() == pressed) {
                event->ignore(); // not taken by the widget: the shortcut map runs the command
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Typing goes to the title list when the window opens, not to the search box.
    ui_->DBGrid1->setFocus(Qt::OtherFocusReason);
}
