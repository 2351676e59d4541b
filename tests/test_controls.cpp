// The data-aware controls over a real catalogue: what they show as the current record moves,
// how typing reaches the table, and how the grid and the navigator move and edit records.

#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/DBNavigator.h"
#include "platform/core/Error.h"
#include "platform/core/TextRules.h"
#include "platform/engine/Field.h"
#include "support/CatalogueFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using testsupport::CatalogueFixture;
using testsupport::FilmRow;
using testsupport::OpenCatalogue;

namespace {

// Physical order differs from title order on purpose. Аэлита and Броненосец, neighbours in
// title order, share their media name.
const std::vector<FilmRow> kFilms = {
    {"Генерал", "комедия", "general", "Паровоз.\r\nВторая строка."},
    {"Носферату", "драма", "", ""},
    {"Броненосец", "драма", "same", "Одна\rДве\nТри"},
    {"Малыш", "комедия", "kid", "Бродяга."},
    {"Аэлита", "фантастика", "same", "Марс."},
};
// The table shows the films in title order, so kTitles.at(n) is the title at row n. Most tests
// rely on this, for example row 2 is Генерал, with media name "general".
const QStringList kTitles = {"Аэлита", "Броненосец", "Генерал", "Малыш", "Носферату"};

// The films open in a table, with the data source the controls bind to: the set-up most cases
// share. A bound control shows the current record at once.
struct OpenFilms {
    // fixture is declared before catalogue, so it is built first and the catalogue can open it.
    // Swapping the two members would open a fixture not yet built.
    explicit OpenFilms(const std::vector<FilmRow>& films = kFilms)
        : fixture(films), catalogue(fixture) {}

    // The data source must be set first. Setting the field looks it up in the source's table and
    // throws for an unknown name (see bindingToMissingFieldFails).
    template <class Control> Control& bind(Control& control, const QString& field) {
        control.setDataSource(&catalogue.source);
        control.setDataField(field);
        return control;
    }

    CatalogueFixture fixture;
    OpenCatalogue catalogue;
};

// A shown, active top-level window holding the controls under test plus a plain edit to move
// the focus to.
struct Window {
    // The widget owns the layout and the spare edit through their parents, so deleting the window
    // deletes everything added.
    QWidget widget;
    QVBoxLayout* layout = new QVBoxLayout(&widget);
    QLineEdit* elsewhere = new QLineEdit(&widget);

    // Each control goes in before the last layout item. Nothing else is in the layout until show()
    // appends `elsewhere`.
    template <class Control> Control* add(Control* control) {
        layout->insertWidget(layout->count() - 1, control);
        return control;
    }
    // Focus and key tests need an active window. The function returns false when the window does
    // not become active, and callers check for it with QVERIFY.
    bool show() {
        layout->addWidget(elsewhere);
        widget.resize(320, 400);
        widget.show();
        return QTest::qWaitForWindowActive(&widget);
    }
};

// Types text into whatever has the focus, one key at a time, Cyrillic included.
void typeText(const QString& text) {
    for (const QChar ch : text) {
        // The focus widget is looked up again for every character, because the first key can move
        // the focus. In the grid, for example, it opens the cell editor, which then takes the
        // rest; QTest::keyClicks would keep sending to the first target.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        // Key_unknown with the character as text, so only the text decides what the widget does;
        // this works for letters no keyboard layout has to provide.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Answers the next modal message box by clicking the button with the text given, noting the
// box's caption and text. Gives up after a few seconds so that a missing box fails the test
// instead of leaving a timer behind.
struct BoxAnswer {
    QString caption;
    QString text;
    bool seen = false;
};

// The box is modal, so the key or click that opens it blocks in the box's own event loop. This
// timer, polling every 10 ms, runs inside that loop. After 500 polls, about five seconds, it gives
// up, leaving `seen` false for the caller to check. The answer is shared with the lambda so it
// stays valid after this function returns.
std::shared_ptr<BoxAnswer> answerNextBox(const QString& buttonText) {
    auto answer = std::make_shared<BoxAnswer>();
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, buttonText, answer, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Counted before the box is checked, so an open box that is never answered also ends the
        // polling.
        if (++*tries > 500) {
            timer->deleteLater();
            timer->stop();
            return;
        }
        // The box may not exist or be shown yet at the first polls; keep waiting.
        if (!box || !box->isVisible()) {
            return;
        }
        // Stopped before any click, because the click closes the box and returns from its event
        // loop.
        timer->stop();
        timer->deleteLater();
        answer->caption = box->windowTitle();
        answer->text = box->text();
        answer->seen = true;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        // No button has the text asked for, so the box is dismissed rather than left open to block
        // the test.
        box->reject();
    });
    timer->start(10);
    return answer;
}

} // namespace

class TestControls : public QObject {
    Q_OBJECT

private slots:
    void editShowsCurrentRecord();
    void editTextChangesOnlyForNewValues();
    void bindingShowsValueAtOnce_data();
    void bindingShowsValueAtOnce();
    void typingEditsAndHandsOverOnLeaving();
    void typingIsHandedOverWhenPosted();
    void typingIsDroppedWhenRecordCannotBeEdited_data();
    void typingIsDroppedWhenRecordCannotBeEdited();
    void editLengthIsFieldSize_data();
    void editLengthIsFieldSize();
    void escapeRestoresFieldValue();
    void editFollowsChangeMadeElsewhere();
    void bindingToMissingFieldFails();
    void changeHandlerErrorReachesCaller();
    void pasteStartsEditing_data();
    void pasteStartsEditing();
    void pasteOfAnEmptyClipboardChangesNothing_data();
    void pasteOfAnEmptyClipboardChangesNothing();

    void memoShowsLineBreaks_data();
    void memoShowsLineBreaks();
    void memoHandsOverCrLfText();
    void memoHoldsLongValuesInFewBlocks_data();
    void memoHoldsLongValuesInFewBlocks();
    void memoTakesLongValuesInAndOut();
    void seldomShownControlsFollowTheRecordOnlyWhenShown();
    void readOnlyMemoShowsItsFocusAndReadsByKeys();

    void gridRowsComeFromTable();
    void seldomShownGridTakesItsRowsWhenShown();
    void gridClickMakesRowCurrent();
    void gridKeysMove_data();
    void gridKeysMove();
    void gridTabKeepsFocus();
    void gridInsertKeyInserts();
    void gridDownOnLastRowAppends();
    void gridBlankInsertionGoesWhenLeft();
    void gridTypingEditsCell();
    void gridTypedTitleIsPostedWhenMoving();
    void gridEscapeDropsTypingThenRecord();
    void gridKeysReachCellEditorOnce_data();
    void gridKeysReachCellEditorOnce();
    void gridCtrlDeleteAsks_data();
    void gridCtrlDeleteAsks();
    void readOnlyGridDoesNotEdit();
    void gridShowsHighlightOnlyWithFocus();
    void gridIndicatorMarksCurrentRow();

    void navigatorEnabledStates_data();
    void navigatorEnabledStates();
    void navigatorButtonsAct_data();
    void navigatorButtonsAct();
    void navigatorDeleteAsks_data();
    void navigatorDeleteAsks();
    void navigatorHintsAreTooltips();

    void controlsOutliveDataSource();
};

// --- DBEdit -------------------------------------------------------------------------------------

void TestControls::editShowsCurrentRecord() {
    CatalogueFixture fixture(kFilms);
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    OpenCatalogue catalogue(fixture);
    platform::DBEdit genre;
    genre.setDataSource(&catalogue.source);
    genre.setDataField("Ganre");

    // The first record in title order is Аэлита, "фантастика". next() reaches Броненосец, last()
    // Носферату (both "драма"), row 3 is Малыш, and a closed table shows nothing.
    QCOMPARE(genre.text(), "фантастика");
    catalogue.table.next();
    QCOMPARE(genre.text(), "драма");
    catalogue.table.last();
    QCOMPARE(genre.text(), "драма");
    catalogue.table.moveToRow(3);
    QCOMPARE(genre.text(), "комедия");
    catalogue.table.close();
    QCOMPARE(genre.text(), "");
}

// The hidden media-name edit runs its handler on every text change; the next film with the
// same media name must not run it again.
void TestControls::editTextChangesOnlyForNewValues() {
    OpenFilms films;
    platform::DBEdit media;
    films.bind(media, "Img");
    QCOMPARE(media.text(), "same");
    // The spy is created after binding, so the initial "same" is not counted.
    QSignalSpy changes(&media, &QLineEdit::textChanged);

    films.catalogue.table.next(); // Броненосец: "same" again
    QCOMPARE(changes.count(), 0);
    films.catalogue.table.next(); // Генерал
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), "general");
    // Refreshing and returning to Генерал gives "general" again, which must not count as a change.
    films.catalogue.table.refresh();
    films.catalogue.table.moveToRow(2);
    QCOMPARE(changes.count(), 1);
    films.catalogue.table.last(); // Носферату: empty
    QCOMPARE(changes.count(), 2);
    QCOMPARE(media.text(), "");
}

void TestControls::bindingShowsValueAtOnce_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    // Row 2 (Генерал) binds with "general": one change from the empty edit. Row 4 (Носферату) has
    // an empty media name, so the text never changes and no signal fires.
    QTest::newRow("value") << 2 << "general" << 1;
    QTest::newRow("empty value") << 4 << "" << 0;
}

void TestControls::bindingShowsValueAtOnce() {
    QFETCH(int, row);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    OpenFilms films;
    films.catalogue.table.moveToRow(row);
    platform::DBEdit media;
    QSignalSpy spy(&media, &QLineEdit::textChanged);

    films.bind(media, "Img");

    QCOMPARE(media.text(), expected);
    QCOMPARE(spy.count(), changes);
}

void TestControls::typingEditsAndHandsOverOnLeaving() {
    OpenFilms films;
    Window window;
    auto* genre = window.add(new platform::DBEdit);
    films.bind(*genre, "Ganre");
    QVERIFY(window.show());
    genre->setFocus();
    genre->selectAll();

    QTest::keyClicks(genre, "horror");

    // The first key puts the record in Edit, but the field keeps its old value until the focus
    // leaves.
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
    QCOMPARE(genre->text(), "horror");
    QVERIFY(genre->hasPendingEdit());
    QCOMPARE(films.catalogue.value("Ganre"), "фантастика"); // not at each key
    window.elsewhere->setFocus();
    QCOMPARE(films.catalogue.value("Ganre"), "horror");
    QVERIFY(!genre->hasPendingEdit());
    // Leaving hands the text over without posting; the record stays in Edit.
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
}

void TestControls::typingIsHandedOverWhenPosted() {
    OpenFilms films;
    Window window;
    auto* media = window.add(new platform::DBEdit);
    films.bind(*media, "Img");
    QVERIFY(window.show());
    media->setFocus();
    media->selectAll();
    QTest::keyClicks(media, "mars");

    // post() must first take the edit's pending text, or the record would be saved without it.
    films.catalogue.table.post();
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(films.catalogue.value("Img"), "mars");

    // Moving on posts as well, with the text still in the edit that has the focus.
    QTest::keyClicks(media, "2");
    films.catalogue.table.next();
    films.catalogue.table.prior();
    QCOMPARE(films.catalogue.value("Img"), "mars2");
    QCOMPARE(media->text(), "mars2");
}

void TestControls::typingIsDroppedWhenRecordCannotBeEdited_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("table closed") << "closed";
    QTest::newRow("unbound") << "unbound";
    QTest::newRow("read-only") << "readonly";
}

void TestControls::typingIsDroppedWhenRecordCannotBeEdited() {
    QFETCH(QString, situation);
    OpenFilms films;
    platform::DBEdit genre;
    // Every situation binds except "unbound", and setReadOnly(false) leaves the others editable,
    // so each row tests exactly one cause.
    if (situation != "unbound") {
        films.bind(genre, "Ganre");
    }
    if (situation == "closed") {
        films.catalogue.table.close();
    }
    genre.setReadOnly(situation == "readonly");
    const QString before = genre.text();

    QTest::keyClicks(&genre, "xyz");
    // Backspace is included, because it changes text without adding a character.
    QTest::keyClick(&genre, Qt::Key_Backspace);

    QCOMPARE(genre.text(), before);
    QVERIFY(!genre.hasPendingEdit());
    QVERIFY(films.catalogue.table.state() != db::DataSetState::Edit);
}

void TestControls::editLengthIsFieldSize_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("maxLength");
    QTest::newRow("Name") << "Name" << 100;
    QTest::newRow("Ganre") << "Ganre" << 50;
    QTest::newRow("Img") << "Img" << 64;
    // Info has no size limit, so the edit keeps QLineEdit's default maxLength.
    QTest::newRow("unbounded Info") << "Info" << QLineEdit().maxLength();
}

void TestControls::editLengthIsFieldSize() {
    QFETCH(QString, field);
    QFETCH(int, maxLength);
    OpenFilms films;
    platform::DBEdit edit;
    edit.setDataSource(&films.catalogue.source);
    // Rebinding must set the maximum length again from the new field, not keep the 64 of Img.
    edit.setDataField("Img"); // a narrower field first: the next one must not inherit it
    edit.setDataField(field);

    QCOMPARE(edit.maxLength(), maxLength);
    edit.selectAll();
    // 120 is more than the widest bounded field (Name, 100), so every bounded field cuts the
    // typing and only Info takes all of it.
    const int typed = 120;
    QTest::keyClicks(&edit, QString(typed, QLatin1Char('w')));
    QCOMPARE(edit.text().size(), std::min(typed, maxLength));
}

void TestControls::escapeRestoresFieldValue() {
    OpenFilms films;
    platform::DBEdit genre;
    films.bind(genre, "Ganre");
    genre.selectAll();
    QTest::keyClicks(&genre, "typo");
    QVERIFY(genre.hasPendingEdit());

    QTest::keyClick(&genre, Qt::Key_Escape);

    QCOMPARE(genre.text(), "фантастика");
    QVERIFY(!genre.hasPendingEdit());
    // Posting afterwards proves the typo never reached the field, not merely that the edit stopped
    // showing it.
    films.catalogue.table.post();
    QCOMPARE(films.catalogue.value("Ganre"), "фантастика");
}

// Two windows bound to the same field: a value handed over by one shows in the other at once,
// and it displaces text only typed there (the field's value wins).
void TestControls::editFollowsChangeMadeElsewhere() {
    OpenFilms films;
    platform::DBEdit first;
    platform::DBEdit second;
    for (platform::DBEdit* edit : {&first, &second}) {
        films.bind(*edit, "Img");
    }
    first.selectAll();
    QTest::keyClicks(&first, "new");
    // Typed but not yet handed over, the text stays in the first edit only.
    QCOMPARE(second.text(), "same");

    first.updateRecord();
    QCOMPARE(second.text(), "new");

    // A value set on the field directly reaches both edits.
    films.catalogue.table.fieldByName("Img")->setAsString("other");
    QCOMPARE(first.text(), "other");
    QCOMPARE(second.text(), "other");
}

void TestControls::bindingToMissingFieldFails() {
    OpenFilms films;
    platform::DBEdit edit;
    edit.setDataSource(&films.catalogue.source);
    // "Year" is not one of the table's fields. The error leaves the edit empty rather than bound
    // to nothing.
    QVERIFY_THROWS_EXCEPTION(platform::Error, edit.setDataField("Year"));
    QCOMPARE(edit.text(), "");
}

// The main window's picture refresh runs on the media-name edit's text change and may throw;
// the error must reach whoever bound the edit or moved the record, with the edit showing the
// new value.
void TestControls::changeHandlerErrorReachesCaller() {
    OpenFilms films;
    films.catalogue.table.moveToRow(2);
    platform::DBEdit media;
    // The handler throws for two media names only, so the throwing moves and the quiet move can be
    // told apart.
    QObject::connect(&media, &QLineEdit::textChanged, [](const QString& text) {
        if (text == "general" || text == "kid") {
            throw platform::Error("Bitmap image is not valid");
        }
    });
    media.setDataSource(&films.catalogue.source);
    // The error escapes from binding, yet the edit already shows "general". The text is set before
    // the handler's error reaches the caller.
    QVERIFY_THROWS_EXCEPTION(platform::Error, media.setDataField("Img"));
    QCOMPARE(media.text(), "general");

    // Moving to Малыш throws as well, but the move has happened: the edit shows "kid", and the
    // next move reaches Носферату normally.
    QVERIFY_THROWS_EXCEPTION(platform::Error, films.catalogue.table.next());
    QCOMPARE(media.text(), "kid");
    films.catalogue.table.next();
    QCOMPARE(media.text(), "");
}

// Text can change without a key: the context menu's paste. It starts editing the same way, or
// is undone when the record cannot be edited.
void TestControls::pasteStartsEditing_data() {
    QTest::addColumn<bool>("memo");
    QTest::addColumn<bool>("open");
    QTest::newRow("edit") << false << true;
    QTest::newRow("edit, table closed") << false << false;
    QTest::newRow("memo") << true << true;
    QTest::newRow("memo, table closed") << true << false;
}

void TestControls::pasteStartsEditing() {
    QFETCH(bool, memo);
    QFETCH(bool, open);
    OpenFilms films;
    // Both controls exist in every row; only the one named by "memo" is bound, so the other plays
    // no part.
    platform::DBEdit edit;
    platform::DBMemo memoEdit;
    if (memo) {
        films.bind(memoEdit, "Info");
    } else {
        films.bind(edit, "Info");
    }
    if (!open) {
        films.catalogue.table.close();
    }
    QGuiApplication::clipboard()->setText("pasted");

    if (memo) {
        memoEdit.selectAll();
        memoEdit.paste();
    } else {
        edit.selectAll();
        edit.paste();
    }

    const auto shown = [&] { return memo ? memoEdit.text() : edit.text(); };
    if (open) {
        QCOMPARE(shown(), "pasted");
        QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
        QVERIFY(memo ? memoEdit.hasPendingEdit() : edit.hasPendingEdit());
        films.catalogue.table.post();
        QCOMPARE(films.catalogue.value("Info"), "pasted");
    } else {
        // When the record cannot be edited the pasted text is undone, possibly later: QTRY_COMPARE
        // processes events while it waits. A closed table shows nothing, hence the empty text.
        QTRY_COMPARE(shown(), "");
    }
}

// --- DBMemo -------------------------------------------------------------------------------------

// A memo that only shows its field (the main window's description) still shows where the focus
// is, by its caret, and lets the keyboard move through the text; nothing it does edits the field.
void TestControls::readOnlyMemoShowsItsFocusAndReadsByKeys() {
    OpenFilms films({{"Фильм", "", "", "Первая\r\nВторая\r\nТретья"}});
    Window window;
    auto* memo = window.add(new platform::DBMemo);
    memo->setReadOnly(true);
    films.bind(*memo, "Info");
    QVERIFY(window.show());
    const int flashTime = QApplication::cursorFlashTime();
    // A flash time of 0 keeps the caret always drawn, so a grab taken with focus must differ from
    // one taken without it.
    QApplication::setCursorFlashTime(0); // a caret that never blinks off
    // The scope guard restores the flash time even when a check fails and leaves the function
    // early.
    const auto restoreFlash =
        qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    const QImage unfocused = memo->viewport()->grab().toImage();

    memo->setFocus();
    QVERIFY(memo->hasFocus());
    QVERIFY(memo->viewport()->grab().toImage() != unfocused);

    // Down moves to the second line and Shift+End selects to its end, so the selection is exactly
    // that line.
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(memo->textCursor().selectedText(), "Вторая");
    // A typed key must neither start editing nor change the text, CRLF breaks included.
    QTest::keyClicks(memo, "x");
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(memo->text(), "Первая\r\nВторая\r\nТретья");
}

// A clipboard that holds nothing at all - under X11, one that no program owns - pasted with the
// keyboard into an edit or a memo that is being edited.
void TestControls::pasteOfAnEmptyClipboardChangesNothing_data() {
    QTest::addColumn<bool>("memo");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Each control is tried with both paste keys, Ctrl+V and Shift+Insert.
    for (const bool memo : {false, true}) {
        const char* control = memo ? "memo" : "edit";
        QTest::addRow("%s, Ctrl+V", control)
            << memo << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::addRow("%s, Shift+Insert", control)
            << memo << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
}

void TestControls::pasteOfAnEmptyClipboardChangesNothing() {
    QFETCH(bool, memo);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    OpenFilms films;
    Window window;
    QWidget* control = nullptr;
    if (memo) {
        auto* memoEdit = window.add(new platform::DBMemo);
        films.bind(*memoEdit, "Info");
        control = memoEdit;
    } else {
        auto* edit = window.add(new platform::DBEdit);
        films.bind(*edit, "Info");
        control = edit;
    }
    QVERIFY(window.show());
    control->setFocus();
    // Typing "x" first puts the record in Edit, with the caret at the start, so the text becomes
    // "xМарс.".
    typeText("x");
    // The clipboard takes ownership of the empty QMimeData.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);

    QTest::keyClick(control, Qt::Key(key), modifiers);

    const QString shown = memo ? static_cast<platform::DBMemo*>(control)->text()
                               : static_cast<platform::DBEdit*>(control)->text();
    // The paste must not clear the text or leave the Edit state.
    QCOMPARE(shown, "xМарс.");
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
}

void TestControls::memoShowsLineBreaks_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("text");
    // Each stored break is shown as one line break, and text() gives every break back as CRLF. A
    // lone LF or CR is a break of its own, so "\n\r" is two breaks, while "\r\n" is one. A
    // trailing break opens an empty last line, and an empty value is still one block.
    QTest::newRow("CR LF") << "a\r\nb" << 2 << "a\r\nb";
    QTest::newRow("lone LF") << "a\nb" << 2 << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb" << 2 << "a\r\nb";
    QTest::newRow("mixed") << "a\rb\nc\r\nd" << 4 << "a\r\nb\r\nc\r\nd";
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << 3 << "a\r\n\r\nb";
    QTest::newRow("trailing break") << "a\r\n" << 2 << "a\r\n";
    QTest::newRow("one line") << "plain" << 1 << "plain";
    QTest::newRow("empty") << "" << 1 << "";
}

void TestControls::memoShowsLineBreaks() {
    QFETCH(QString, stored);
    QFETCH(int, lines);
    QFETCH(QString, text);
    OpenFilms films({{"Фильм", "", "", stored}});
    platform::DBMemo memo;
    films.bind(memo, "Info");

    QCOMPARE(memo.blockCount(), lines);
    QCOMPARE(memo.text(), text);
}

void TestControls::memoHandsOverCrLfText() {
    OpenFilms films;
    Window window;
    auto* memo = window.add(new platform::DBMemo);
    films.bind(*memo, "Info");
    QVERIFY(window.show());
    QCOMPARE(memo->text(), "Марс.");
    films.catalogue.table.next();
    // Броненосец's lone CR and lone LF show as CRLF breaks.
    QCOMPARE(memo->text(), "Одна\r\nДве\r\nТри");
    memo->setFocus();
    memo->selectAll();

    QTest::keyClicks(memo, "one");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "two");
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
    // Until the focus leaves, the field still holds the old value with its original breaks.
    QCOMPARE(films.catalogue.value("Info"), "Одна\rДве\nТри");

    window.elsewhere->setFocus();
    // Return typed in the memo reaches the field as CRLF.
    QCOMPARE(films.catalogue.value("Info"), "one\r\ntwo");
    films.catalogue.table.post();
    // Moving away and back makes the memo read the posted value from the table, not show what it
    // already held.
    films.catalogue.table.first();
    films.catalogue.table.next();
    QCOMPARE(memo->text(), "one\r\ntwo");
}

// A long description is laid out in blocks of bounded length (a block per line, or one block
// for a whole long line, would cost far more memory than its text), yet reads back unchanged and
// shows its line breaks where the value has them.
void TestControls::memoHoldsLongValuesInFewBlocks_data() {
    QTest::addColumn<QString>("stored");
    QStringList shortLines;
    // 20 000 lines of "строка N" with CRLF come to some 270 000 characters, which the check allows
    // about 68 blocks against the 20 000 that a block per line would take.
    for (int i = 0; i < 20000; ++i) {
        shortLines << QStringLiteral("строка %1").arg(i);
    }
    QTest::newRow("many short lines") << shortLines.join(QStringLiteral("\r\n"));
    QTest::newRow("one long line of words")
        << QStringLiteral("слово ").repeated(40000) + QStringLiteral("\r\nконец");
    QTest::newRow("a long line without spaces, lone breaks")
        << QStringLiteral("начало\n") + QString(100000, QLatin1Char('x')) +
               QStringLiteral("\rконец\r\n");
    QTest::newRow("empty lines at a block's end") << QString(8191, QLatin1Char('y')) +
                                                         QStringLiteral("\r\n\r\n") +
                                                         QStringLiteral("z ").repeated(40000);
    // A surrogate pair must not be cut in two where a line is cut without a space.
    QTest::newRow("letters outside the basic plane")
        << QStringLiteral("\U0001F3AC").repeated(40000);
}

void TestControls::memoHoldsLongValuesInFewBlocks() {
    QFETCH(QString, stored);
    OpenFilms films({{"Фильм", "", "", stored}});
    platform::DBMemo memo;
    films.bind(memo, "Info");

    // The expected text is the stored one with every kind of break made LF, then converted by
    // platform::withCrLf, the same conversion the value read back is compared with.
    QString expected = stored;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QCOMPARE(memo.text(), platform::withCrLf(expected));
    // At most one block per 4096 characters, plus two. The output shows the block count when the
    // check fails.
    QVERIFY2(memo.blockCount() <= stored.size() / 4096 + 2,
             qPrintable(QString::number(memo.blockCount())));
    // Typing into it and handing it over keeps every other character.
    films.catalogue.table.edit();
    QTextCursor end = memo.textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("!"));
    memo.updateRecord();
    QCOMPARE(films.catalogue.value("Info"), platform::withCrLf(expected) + QLatin1Char('!'));
}

// A long value comes and goes in a document of its own: moving between it and short ones keeps
// the memo's look, its text and what typing does to it.
void TestControls::memoTakesLongValuesInAndOut() {
    const QString longValue = QStringLiteral("длинное описание ").repeated(10000);
    OpenFilms films({{"Длинный", "", "", longValue},
                     {"Короткий", "", "", QStringLiteral("Одна\r\nДве")},
                     {"Пустой", "", "", QString()}});
    platform::DBMemo memo;
    QFont font = memo.font();
    font.setPointSize(font.pointSize() + 3);
    // The font is set before binding, so the loop can check that swapping long and short values
    // keeps it.
    memo.setFont(font);
    films.bind(memo, "Info");
    QCOMPARE(memo.text(), longValue);

    // Rows in title order are Длинный, Короткий, Пустой. The moves go 0→1→0→2→0, so the long value
    // is left and taken back twice, once to the empty value.
    for (const auto& [move, expected] :
         {std::pair{1, QStringLiteral("Одна\r\nДве")}, std::pair{-1, longValue},
          std::pair{2, QString()}, std::pair{-2, longValue}}) {
        films.catalogue.table.moveBy(move);
        QCOMPARE(memo.text(), expected);
        QCOMPARE(memo.document()->defaultFont(), font);
        // Loading a value must leave nothing to undo, so Ctrl+Z cannot bring back the previous
        // record's text.
        QCOMPARE(memo.document()->isUndoAvailable(), false);
    }

    films.catalogue.table.edit();
    QTextCursor end = memo.textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("!"));
    QVERIFY(memo.hasPendingEdit());
    memo.updateRecord();
    QCOMPARE(films.catalogue.value("Info"), longValue + QLatin1Char('!'));
}

// The record editor's controls: while its window is hidden they hold nothing and follow no
// record; shown, they show the current record; typed text survives the window's hiding.
void TestControls::seldomShownControlsFollowTheRecordOnlyWhenShown() {
    OpenFilms films;
    Window window;
    auto* genre = window.add(new platform::DBEdit);
    auto* memo = window.add(new platform::DBMemo);
    // Set before binding, so binding itself loads nothing while the window is hidden.
    genre->setValueOnlyWhenShown(true);
    memo->setValueOnlyWhenShown(true);
    films.bind(*genre, "Ganre");
    films.bind(*memo, "Info");
    QSignalSpy genreChanges(genre, &QLineEdit::textChanged);
    QCOMPARE(genre->text(), QString());
    QCOMPARE(memo->text(), QString());

    films.catalogue.table.next();
    QCOMPARE(genre->text(), QString());
    // While hidden, moving the record must not even touch the edit: no textChanged reaches its
    // handlers.
    QCOMPARE(genreChanges.count(), 0);
    QVERIFY(window.show());
    QCOMPARE(genre->text(), "драма");
    QCOMPARE(memo->text(), "Одна\r\nДве\r\nТри");

    window.widget.hide();
    // Hiding drops the memo's text again.
    QCOMPARE(memo->text(), QString());
    films.catalogue.table.next();
    QVERIFY(window.show());
    QCOMPARE(genre->text(), "комедия");
    QCOMPARE(memo->text(), "Паровоз.\r\nВторая строка.");

    genre->setFocus();
    genre->selectAll();
    QTest::keyClicks(genre, "new");
    // Typed text, unlike a loaded value, is kept through hiding, and post still hands it over.
    window.widget.hide();
    QCOMPARE(genre->text(), "new");
    films.catalogue.table.post();
    QCOMPARE(films.catalogue.value("Ganre"), "new");
}

// --- DBGrid -------------------------------------------------------------------------------------

namespace {

// A grid over the catalogue's titles in a shown window, with the focus.
struct GridWindow {
    Window window;
    // window is declared first, so the grid is created into a layout that already exists.
    platform::DBGrid* grid = window.add(new platform::DBGrid);

    GridWindow(OpenCatalogue& catalogue, bool readOnly = false) {
        // The column is added after the data source, since its field is looked up in the source's
        // table.
        grid->setDataSource(&catalogue.source);
        grid->addColumn("Name");
        grid->setReadOnly(readOnly);
    }
    bool show() {
        if (!window.show()) {
            return false;
        }
        // Key tests send keys to the grid, so show() counts as success only when the grid holds
        // the focus.
        grid->setFocus();
        return grid->hasFocus();
    }
    QStringList shownTitles() const {
        QStringList titles;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            titles << grid->model()->index(row, 0).data().toString();
        }
        return titles;
    }
    void clickRow(int row) {
        // The click goes to the viewport at the cell's centre, as a mouse click would.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

} // namespace

void TestControls::gridRowsComeFromTable() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());

    QCOMPARE(view.grid->model()->rowCount(), 5);
    QCOMPARE(view.grid->model()->columnCount(), 1);
    QCOMPARE(view.shownTitles(), kTitles);
    QCOMPARE(view.grid->indicatorColumn()->width(), 11);
    QCOMPARE(view.grid->currentIndex().row(), 0);

    // Only the two dramas pass the filter, and the grid follows at once. After close() it has no
    // rows, and open() brings all five back.
    films.catalogue.table.setFilter("Ganre = 'драма'");
    films.catalogue.table.setFiltered(true);
    QCOMPARE(view.shownTitles(), QStringList({"Броненосец", "Носферату"}));
    films.catalogue.table.close();
    QCOMPARE(view.grid->model()->rowCount(), 0);
    films.catalogue.table.open();
    QCOMPARE(view.grid->model()->rowCount(), 5);
}

// A grid that takes its rows only when shown reports none before, then every record, the
// current one included, and catches up with changes made while it was hidden again.
void TestControls::seldomShownGridTakesItsRowsWhenShown() {
    OpenFilms films;
    Window window;
    platform::DBGrid* grid = window.add(new platform::DBGrid);
    grid->setRowsOnlyWhenShown(true);
    grid->setDataSource(&films.catalogue.source);
    grid->addColumn("Name");
    // The table moves to the last record while the grid is hidden; the grid must pick that up when
    // it is shown.
    films.catalogue.table.last();
    QCOMPARE(grid->model()->rowCount(), 0);

    QVERIFY(window.show());
    QCOMPARE(grid->model()->rowCount(), 5);
    QCOMPARE(grid->currentIndex().row(), 4);
    QCOMPARE(grid->currentIndex().data().toString(), kTitles.last());

    window.widget.hide();
    // Deleting the first record while hidden leaves Броненосец (kTitles.at(1)) current and four
    // rows.
    films.catalogue.table.first();
    films.catalogue.table.deleteRecord();
    QVERIFY(window.show());
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(grid->currentIndex().data().toString(), kTitles.at(1));
}

void TestControls::gridClickMakesRowCurrent() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());

    // A click moves the table's current record, not just the grid's selection.
    view.clickRow(3);
    QCOMPARE(films.catalogue.table.currentRow(), 3);
    QCOMPARE(films.catalogue.value("Name"), "Малыш");
    QCOMPARE(view.grid->currentIndex().row(), 3);
    view.clickRow(1);
    QCOMPARE(films.catalogue.value("Name"), "Броненосец");
}

void TestControls::gridKeysMove_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    const int none = Qt::NoModifier;
    // Tab and Shift+Tab or Backtab move between records, as Down and Up do, rather than moving the
    // focus.
    QTest::newRow("Down") << 1 << int(Qt::Key_Down) << none << 2;
    QTest::newRow("Up") << 2 << int(Qt::Key_Up) << none << 1;
    QTest::newRow("Up on first row") << 0 << int(Qt::Key_Up) << none << 0;
    QTest::newRow("Home") << 3 << int(Qt::Key_Home) << none << 0;
    QTest::newRow("End") << 1 << int(Qt::Key_End) << none << 4;
    QTest::newRow("Ctrl+End") << 1 << int(Qt::Key_End) << int(Qt::ControlModifier) << 4;
    QTest::newRow("PgDn") << 0 << int(Qt::Key_PageDown) << none << 4;
    QTest::newRow("PgUp") << 4 << int(Qt::Key_PageUp) << none << 0;
    QTest::newRow("Tab") << 1 << int(Qt::Key_Tab) << none << 2;
    QTest::newRow("Shift+Tab") << 2 << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("Backtab") << 2 << int(Qt::Key_Backtab) << none << 1;
}

// Read-only, as in the main window: Down and Tab on the last row stay there.
void TestControls::gridKeysMove() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    OpenFilms films;
    GridWindow view(films.catalogue, true);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(from);

    QTest::keyClick(view.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(films.catalogue.table.currentRow(), to);
    QCOMPARE(films.catalogue.value("Name"), kTitles.at(to));
    // The read-only grid must never append, so the row count stays 5 whatever key is pressed.
    QCOMPARE(films.catalogue.table.rowCount(), 5);
}

void TestControls::gridTabKeepsFocus() {
    OpenFilms films;
    GridWindow view(films.catalogue, true);
    QVERIFY(view.show());
    films.catalogue.table.last();

    // The key goes to whatever holds the focus, so if Tab moved the focus out of the grid, the
    // check after it would show that.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(view.grid->hasFocus());
    QCOMPARE(films.catalogue.table.currentRow(), 4);
    // Backtab and Shift+Tab each move up one record: 4 → 3 → 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(view.grid->hasFocus());
    QCOMPARE(films.catalogue.table.currentRow(), 2);
}

void TestControls::gridInsertKeyInserts() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(2);

    // Insert puts a blank record at the current row's index, pushing Генерал and the rest down
    // one.
    QTest::keyClick(view.grid, Qt::Key_Insert);

    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Insert);
    QCOMPARE(view.grid->model()->rowCount(), 6);
    QCOMPARE(films.catalogue.table.currentRow(), 2);
    QCOMPARE(view.shownTitles(),
             QStringList({"Аэлита", "Броненосец", "", "Генерал", "Малыш", "Носферату"}));
    // Down from the blank record drops it and lands on the record that was below it.
    QTest::keyClick(view.grid, Qt::Key_Down);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(view.shownTitles(), kTitles);
    QCOMPARE(films.catalogue.value("Name"), "Генерал");
}

void TestControls::gridDownOnLastRowAppends() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.last();

    // Down on the last row appends a blank record after Носферату, at row 5.
    QTest::keyClick(view.grid, Qt::Key_Down);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Insert);
    QCOMPARE(view.grid->model()->rowCount(), 6);
    QCOMPARE(films.catalogue.table.currentRow(), 5);

    // The blank appended record stays where it is, whether by Down or Tab...
    QTest::keyClick(view.grid, Qt::Key_Down);
    QTest::keyClick(view.grid, Qt::Key_Tab);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Insert);
    QCOMPARE(view.grid->model()->rowCount(), 6);
    QVERIFY(view.grid->hasFocus());

    // ...and Up drops it, landing on the last record.
    QTest::keyClick(view.grid, Qt::Key_Up);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(view.grid->model()->rowCount(), 5);
    QCOMPARE(films.catalogue.value("Name"), "Носферату");

    // Tab on the last row appends too.
    QTest::keyClick(view.grid, Qt::Key_Tab);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Insert);
    QCOMPARE(films.catalogue.table.currentRow(), 5);
}

void TestControls::gridBlankInsertionGoesWhenLeft() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(3);
    // The blank row sits at index 3, so Носферату moves to row 5.
    QTest::keyClick(view.grid, Qt::Key_Insert);
    QCOMPARE(view.grid->model()->rowCount(), 6);

    view.clickRow(5); // Носферату, shown below the blank row

    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(view.shownTitles(), kTitles);
    QCOMPARE(films.catalogue.value("Name"), "Носферату");
    // Leaving the blank record stores nothing: the table still holds five records.
    QCOMPARE(films.catalogue.table.tableRecordCount(), 5);
}

void TestControls::gridTypingEditsCell() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());

    // The editor opens on the current row, Аэлита, and replaces its title with what is typed.
    typeText("Январь"); // the first key opens the editor, the rest go to it

    platform::DBEdit* editor = view.grid->cellEditor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), "Январь");
    QVERIFY(editor->hasFocus());
    // The cell editor takes the Name field's size, 100, as a bound DBEdit does.
    QCOMPARE(editor->maxLength(), 100);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
    QCOMPARE(films.catalogue.value("Name"), "Аэлита");

    // Return closes the editor and hands the text to the field, but does not post: the record
    // stays in Edit.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!view.grid->cellEditor());
    QVERIFY(view.grid->hasFocus());
    QCOMPARE(films.catalogue.value("Name"), "Январь");
    QCOMPARE(view.shownTitles().at(0), "Январь");
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);

    films.catalogue.table.post(); // the record takes its place in title order
    // After posting, Январь sorts last, and the current row follows it to index 4.
    QCOMPARE(view.shownTitles().last(), "Январь");
    QCOMPARE(view.grid->currentIndex().row(), 4);
}

void TestControls::gridTypedTitleIsPostedWhenMoving() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(2);

    // Typed over Генерал, row 2. Down posts the new title and moves to the record that was below.
    typeText("Ёлка");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

    QVERIFY(!view.grid->cellEditor());
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(view.shownTitles(),
             QStringList({"Аэлита", "Броненосец", "Ёлка", "Малыш", "Носферату"}));
    QCOMPARE(films.catalogue.value("Name"), "Малыш");
}

void TestControls::gridEscapeDropsTypingThenRecord() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    typeText("Q");
    QVERIFY(view.grid->cellEditor());

    // The first Escape drops the typing and closes the editor, but keeps the record in Edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!view.grid->cellEditor());
    QVERIFY(view.grid->hasFocus());
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
    QCOMPARE(view.shownTitles().at(0), "Аэлита");
    films.catalogue.table.post(); // the dropped text must not come back with the post
    QCOMPARE(films.catalogue.value("Name"), "Аэлита");

    typeText("Q");
    // Typing again, then two Escapes: the first drops the text, the second cancels the edit
    // itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(films.catalogue.value("Name"), "Аэлита");
    QVERIFY(view.grid->hasFocus());
}

namespace {

// Counts the key presses that arrive at a widget.
struct KeyPressCounter : QObject {
    int presses = 0;
    // Only counts: returning false lets every event go on to the editor.
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::KeyPress ? 1 : 0;
        return false;
    }
};

} // namespace

// Keys the cell editor has no use for - a modifier pressed alone or with others, Caps Lock, a
// function key - reach it once and go no further, whether they come to the editor (the focus) or
// to the grid while the editor is open; with the editor closed they start nothing.
void TestControls::gridKeysReachCellEditorOnce_data() {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // The typed column holds the editor's text after the key. Keys with text add it ("ж");
        // Ctrl+V pastes the clipboard, which the test sets to "Вставка".
        QString typed; // what the editor shows afterwards, "Q" typed before
    };
    const Key keys[] = {
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, "", "Q"},
        {"Control", Qt::Key_Control, Qt::ControlModifier, "", "Q"},
        {"Alt", Qt::Key_Alt, Qt::AltModifier, "", "Q"},
        {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, "", "Q"},
        {"Super", Qt::Key_Meta, Qt::MetaModifier, "", "Q"},
        {"Shift with Control", Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, "", "Q"},
        {"Alt with Shift", Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier, "", "Q"},
        {"F3", Qt::Key_F3, Qt::NoModifier, "", "Q"},
        {"F3 with text", Qt::Key_F3, Qt::NoModifier, "ж", "Qж"},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "\x16", "QВставка"},
    };
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("typed");
    for (const Key& k : keys) {
        for (const char* target : {"editor", "grid"}) {
            QTest::addRow("%s at the %s", k.name, target)
                << int(k.key) << k.modifiers << k.text << target << k.typed;
        }
        // The closed-editor case is only added for keys without text, because a key with text
        // would open the editor.
        if (k.text.isEmpty()) {
            QTest::addRow("%s, editor closed", k.name)
                << int(k.key) << k.modifiers << k.text << "closed grid"
                << "";
        }
    }
}

void TestControls::gridKeysReachCellEditorOnce() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QString, typed);
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    QGuiApplication::clipboard()->setText("Вставка");
    const bool editorOpen = target != "closed grid";
    if (editorOpen) {
        typeText("Q");
        QVERIFY(view.grid->cellEditor());
    }
    // The editor exists as a child even while closed, so both the open and the closed cases can
    // count what reaches it.
    platform::DBEdit* editor = view.grid->findChild<platform::DBEdit*>();
    QVERIFY(editor);
    KeyPressCounter arrivals;
    // Installed after "Q" has been typed, so only the key under test is counted.
    editor->installEventFilter(&arrivals);

    QWidget* receiver = target == "editor" ? static_cast<QWidget*>(editor) : view.grid;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    // The events are sent straight to the receiver, not through the focus. This tests the grid's
    // own forwarding to its open editor.
    QApplication::sendEvent(receiver, &press);
    QApplication::sendEvent(receiver, &release);

    QCOMPARE(arrivals.presses, editorOpen ? 1 : 0);
    QCOMPARE(view.grid->cellEditor() != nullptr, editorOpen);
    if (editorOpen) {
        QCOMPARE(editor->text(), typed);
        QCOMPARE(films.catalogue.table.state(), db::DataSetState::Edit);
    } else {
        QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    }
    // Whatever the key did, nothing reached the Name field.
    QCOMPARE(films.catalogue.value("Name"), "Аэлита");
}

void TestControls::gridCtrlDeleteAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("current");
    // OK deletes Броненосец (row 1), and the record after it, Генерал, becomes current. Cancel
    // keeps all five records and Броненосец.
    QTest::newRow("OK") << "OK" << QStringList({"Аэлита", "Генерал", "Малыш", "Носферату"})
                        << "Генерал";
    QTest::newRow("Cancel") << "Cancel" << kTitles << "Броненосец";
}

void TestControls::gridCtrlDeleteAsks() {
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    QFETCH(QString, current);
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(1);

    // The answer must be set up before the key, because the key blocks until the box closes.
    const auto box = answerNextBox(answer);
    QTest::keyClick(view.grid, Qt::Key_Delete, Qt::ControlModifier);

    QVERIFY(box->seen);
    QCOMPARE(box->caption, "Confirm");
    QCOMPARE(box->text, "Delete record?");
    QCOMPARE(view.shownTitles(), titles);
    QCOMPARE(films.catalogue.value("Name"), current);
    QCOMPARE(films.catalogue.table.tableRecordCount(), titles.size());
}

void TestControls::readOnlyGridDoesNotEdit() {
    OpenFilms films;
    GridWindow view(films.catalogue, true);
    QVERIFY(view.show());
    films.catalogue.table.last();

    QTest::keyClick(view.grid, Qt::Key_Insert);
    QTest::keyClick(view.grid, Qt::Key_Down);
    typeText("abc");
    QTest::keyClick(view.grid, Qt::Key_Return);
    // No answerNextBox is set up here. An opened box would block this call, so reaching the checks
    // below shows that none opened.
    QTest::keyClick(view.grid, Qt::Key_Delete, Qt::ControlModifier); // no box may open

    QVERIFY(!view.grid->cellEditor());
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
    QCOMPARE(view.shownTitles(), kTitles);
    QCOMPARE(films.catalogue.table.tableRecordCount(), 5);
}

void TestControls::gridShowsHighlightOnlyWithFocus() {
    OpenFilms films;
    GridWindow view(films.catalogue, true);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(1);

    QVERIFY(view.grid->highlightsRow(1));
    QVERIFY(!view.grid->highlightsRow(0));
    const QRect cell = view.grid->visualRect(view.grid->model()->index(1, 0));
    const QColor focused =
        view.grid->viewport()->grab().toImage().pixelColor(cell.right() - 1, cell.center().y());
    QCOMPARE(focused, view.grid->palette().color(QPalette::Active, QPalette::Highlight));

    view.window.elsewhere->setFocus();
    QVERIFY(!view.grid->highlightsRow(1));
    const QColor unfocused =
        view.grid->viewport()->grab().toImage().pixelColor(cell.right() - 1, cell.center().y());
    QVERIFY(unfocused != focused);
}

// The indicator column marks only the current row, with a mark that tells browsing, editing and
// inserting apart.
void TestControls::gridIndicatorMarksCurrentRow() {
    OpenFilms films;
    GridWindow view(films.catalogue);
    QVERIFY(view.show());
    films.catalogue.table.moveToRow(1);
    QWidget* indicator = view.grid->indicatorColumn();
    // Grabs the indicator column's strip beside the given row, across the column's full width.
    const auto mark = [&](int row) {
        const QRect cell = view.grid->visualRect(view.grid->model()->index(row, 0));
        return indicator->grab(QRect(0, cell.top(), indicator->width(), cell.height())).toImage();
    };
    // An image counts as blank when every pixel matches the top-left one, i.e. the strip has no
    // mark.
    const auto isBlank = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != image.pixel(0, 0)) {
                    return false;
                }
            }
        }
        return true;
    };

    const QImage browsing = mark(1);
    QVERIFY(!isBlank(browsing));
    QVERIFY(isBlank(mark(0)));
    QVERIFY(isBlank(mark(2)));
    films.catalogue.table.edit();
    const QImage editing = mark(1);
    films.catalogue.table.cancel();
    // Insert puts a blank record at row 1, so mark(1) shows the inserting mark. Row 2 now holds
    // Броненосец and must stay unmarked.
    QTest::keyClick(view.grid, Qt::Key_Insert);
    const QImage inserting = mark(1);
    QVERIFY(isBlank(mark(2)));

    QVERIFY(!isBlank(editing));
    QVERIFY(!isBlank(inserting));
    QVERIFY(browsing != editing);
    QVERIFY(browsing != inserting);
    QVERIFY(editing != inserting);
}

// --- DBNavigator --------------------------------------------------------------------------------

namespace {

// The buttons' object names in their order on the navigator. enabledMask and
// navigatorHintsAreTooltips both rely on this order.
const QStringList kButtonNames = {"first",  "prior", "next", "last",   "insert",
                                  "delete", "edit",  "post", "cancel", "refresh"};

// One character per button in order: 1 enabled, 0 disabled.
QString enabledMask(const platform::DBNavigator& navigator) {
    QString mask;
    for (const QString& name : kButtonNames) {
        const auto* button = navigator.findChild<QToolButton*>(name);
        // A missing button shows as '?', so a renamed button makes the mask differ rather than
        // pass as disabled.
        mask += !button               ? QLatin1Char('?')
                : button->isEnabled() ? QLatin1Char('1')
                                      : QLatin1Char('0');
    }
    return mask;
}

} // namespace

void TestControls::navigatorEnabledStates_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("mask");
    struct Case {
        const char* situation;
        const char* mask; // first prior next last insert delete edit post cancel refresh
    };
    // For example, "at start" is 0011111001: first and prior are off at the first record; next,
    // last, insert, delete and edit are on; post and cancel are off with nothing being edited;
    // refresh is on. An empty table allows only insert and refresh.
    const Case cases[] = {
        {"at start", "0011111001"}, {"in the middle", "1111111001"}, {"at the end", "1100111001"},
        {"editing", "1111110111"},  {"inserting", "1111110111"},     {"empty table", "0000101001"},
        {"closed", "0000000000"},   {"unbound", "0000000000"},
    };
    for (const Case& c : cases) {
        QTest::newRow(c.situation) << QString(c.situation) << QString(c.mask);
    }
}

void TestControls::navigatorEnabledStates() {
    QFETCH(QString, situation);
    QFETCH(QString, mask);
    // An empty film list gives a catalogue with no records.
    OpenFilms films(situation == "empty table" ? std::vector<FilmRow>() : kFilms);
    platform::DBNavigator navigator;
    if (situation != "unbound") {
        navigator.setDataSource(&films.catalogue.source);
    }

    if (situation == "in the middle" || situation == "editing" || situation == "inserting") {
        films.catalogue.table.moveToRow(2);
    } else if (situation == "at the end") {
        films.catalogue.table.last();
    } else if (situation == "closed") {
        films.catalogue.table.close();
    }
    if (situation == "editing") {
        films.catalogue.table.edit();
    } else if (situation == "inserting") {
        films.catalogue.table.insert();
    }

    QCOMPARE(enabledMask(navigator), mask);
}

// Each row's tag is the name of the button clicked.
void TestControls::navigatorButtonsAct_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<db::DataSetState>("state");
    QTest::addColumn<int>("rows");
    // From Генерал (row 2), prior reaches Броненосец and next Малыш. Insert shows a sixth, blank
    // row, and refresh shows the film appended behind the table.
    QTest::newRow("first") << "Аэлита" << db::DataSetState::Browse << 5;
    QTest::newRow("prior") << "Броненосец" << db::DataSetState::Browse << 5;
    QTest::newRow("next") << "Малыш" << db::DataSetState::Browse << 5;
    QTest::newRow("last") << "Носферату" << db::DataSetState::Browse << 5;
    QTest::newRow("insert") << "" << db::DataSetState::Insert << 6;
    QTest::newRow("edit") << "Генерал" << db::DataSetState::Edit << 5;
    QTest::newRow("post") << "Генерал 2" << db::DataSetState::Browse << 5;
    QTest::newRow("cancel") << "Генерал" << db::DataSetState::Browse << 5;
    QTest::newRow("refresh") << "Генерал" << db::DataSetState::Browse << 6;
}

// From the middle record; post and cancel act on a title typed into a bound edit that keeps
// the focus; refresh shows a record another program added.
void TestControls::navigatorButtonsAct() {
    const QString button = QTest::currentDataTag();
    QFETCH(QString, name);
    QFETCH(db::DataSetState, state);
    QFETCH(int, rows);
    OpenFilms films;
    Window window;
    auto* navigator = window.add(new platform::DBNavigator);
    auto* title = window.add(new platform::DBEdit);
    navigator->setDataSource(&films.catalogue.source);
    films.bind(*title, "Name");
    QVERIFY(window.show());
    films.catalogue.table.moveToRow(2);
    // end(false) moves the caret to the end without selecting, so " 2" extends the title to
    // "Генерал 2". Post must hand that over; cancel must drop it.
    if (button == "post" || button == "cancel") {
        title->setFocus();
        title->end(false);
        QTest::keyClicks(title, " 2");
    }
    if (button == "refresh") {
        // Written to the catalogue behind the open table, so only refresh can show it.
        films.fixture.appendFilms({{"Ярость"}});
    }

    QTest::mouseClick(navigator->findChild<QToolButton*>(button), Qt::LeftButton);

    QCOMPARE(films.catalogue.table.state(), state);
    QCOMPARE(films.catalogue.value("Name"), name);
    QCOMPARE(films.catalogue.table.rowCount(), rows);
    QCOMPARE(title->text(), name);
}

void TestControls::navigatorDeleteAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("current");
    // From Малыш (row 3), OK deletes it and Носферату, the record after it, becomes current.
    QTest::newRow("OK") << "OK" << 4 << "Носферату";
    QTest::newRow("Cancel") << "Cancel" << 5 << "Малыш";
}

void TestControls::navigatorDeleteAsks() {
    QFETCH(QString, answer);
    QFETCH(int, records);
    QFETCH(QString, current);
    OpenFilms films;
    Window window;
    auto* navigator = window.add(new platform::DBNavigator);
    navigator->setDataSource(&films.catalogue.source);
    QVERIFY(window.show());
    films.catalogue.table.moveToRow(3);

    const auto box = answerNextBox(answer);
    QTest::mouseClick(navigator->findChild<QToolButton*>("delete"), Qt::LeftButton);

    QVERIFY(box->seen);
    QCOMPARE(box->caption, "Confirm");
    QCOMPARE(box->text, "Delete record?");
    QCOMPARE(films.catalogue.table.tableRecordCount(), records);
    QCOMPARE(films.catalogue.value("Name"), current);
}

void TestControls::navigatorHintsAreTooltips() {
    platform::DBNavigator navigator;
    const QStringList hints = {
        "Перейти в начало",        "Предыдущая запись", "Следующая запись",     "Перейти в конец",
        "Вставить запись",         "Удалить запись",    "Редактировать запись", "Ок",
        "Отменить редактирование", "Обновить"};
    // The hints go to the buttons in kButtonNames order.
    navigator.setHints(hints);

    // The loop compares by index, so findChildren must return the buttons in kButtonNames order.
    const QList<QToolButton*> buttons = navigator.findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 10);
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons.at(i)->objectName(), kButtonNames.at(i));
        QCOMPARE(buttons.at(i)->toolTip(), hints.at(i));
        QVERIFY(!buttons.at(i)->icon().isNull());
    }
    // Left to right in that order.
    for (int i = 1; i < buttons.size(); ++i) {
        QVERIFY(buttons.at(i)->x() >= buttons.at(i - 1)->x());
    }
}

// Windows are destroyed in some order at exit; controls bound to a data source that goes first
// show nothing and can no longer act.
void TestControls::controlsOutliveDataSource() {
    OpenFilms films;
    // A source of its own, separate from catalogue.source, so it can be destroyed while the table
    // stays open.
    auto source = std::make_unique<db::DataSource>();
    source->setDataSet(&films.catalogue.table);
    platform::DBEdit edit;
    platform::DBMemo memo;
    platform::DBGrid grid;
    platform::DBNavigator navigator;
    edit.setDataSource(source.get());
    edit.setDataField("Name");
    memo.setDataSource(source.get());
    memo.setDataField("Info");
    grid.setDataSource(source.get());
    grid.addColumn("Name");
    navigator.setDataSource(source.get());
    QCOMPARE(grid.model()->rowCount(), 5);

    // Destroying the source must leave every bound control showing nothing and unable to act.
    source.reset();

    QCOMPARE(edit.text(), "");
    QCOMPARE(memo.text(), "");
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(enabledMask(navigator), "0000000000");
    // Typing and a key in the grid must reach no record: the table stays in Browse.
    QTest::keyClicks(&edit, "x");
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(edit.text(), "");
    QCOMPARE(films.catalogue.table.state(), db::DataSetState::Browse);
}

// A full QApplication, since the tests create widgets, show windows and use the clipboard.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
