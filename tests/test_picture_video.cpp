/*
 * Tests how the main window follows the current film: the bitmap shown in the picture area,
 * whether the play command (menu item and tool button) is offered, and the video panel and media
 * device once a clip is played. initTestCase loads two clips once, from fixtures or made with
 * ffmpeg, and skips the whole case without them. init makes a message box recorder before anything
 * else, so boxes raised while the windows are being built are counted too. Each test builds its
 * own catalogue and media files, then opens the windows; cleanup tears them down in the reverse
 * order. pictureAndVideoState turns the visible state into one string, so a failed comparison
 * names what differs.
 */
#include "catalogue/Unit1.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"
#include "platform/media/MediaPlayer.h"
#include "platform/services/ErrorBox.h"
#include "support/CatalogueFixture.h"
#include "support/FileBytes.h"
#include "support/MainWindowControls.h"
#include "support/MessageBoxRecorder.h"
#include "support/Permissions.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using testsupport::CatalogueFixture;
using testsupport::FilmRow;
using testsupport::MainWindowControls;
using testsupport::MessageBoxRecorder;
using testsupport::ProgramWindows;

namespace {

// Called wherever the controls are needed, not kept in a member, because windows_ is made anew in
// each test.
MainWindowControls controls() {
    return testsupport::mainWindowControls();
}

// The two clips last 2 s at 5 frames a second; their picture sizes tell them apart.
const QSize kSilentClipSize(64, 48);
// Only the sizes tell the clips apart in FrameCounter: frames of alpha.avi count under 64x48 and
// frames of gamma.avi under 80x60.
const QSize kSoundClipSize(80, 60);

// Compared whole with the box text, so any change in wording or in the final full stop fails the
// tests that use it.
const QString kInvalidBitmap = QStringLiteral("Bitmap image is not valid.");

// Counts the frames a video sink receives, by picture size, from the moment it is made.
class FrameCounter {
public:
    // context_ is the connection's context object, so the connection ends when this counter is
    // destroyed and the lambda never runs on a freed `this`, e.g. after cleanup or after
    // countFrames replaces the counter.
    explicit FrameCounter(QVideoSink* sink) {
        QObject::connect(sink, &QVideoSink::videoFrameChanged, &context_,
                         [this](const QVideoFrame& frame) {
                             // Invalid frames are skipped, so only frames that carry a picture are
                             // counted.
                             if (frame.isValid()) {
                                 ++counts_[frame.size()];
                             }
                         });
    }
    // value() gives 0 for a size never seen and inserts nothing, so a clip that never showed reads
    // as 0.
    int framesOf(const QSize& size) const { return counts_.value(size); }
    // Lets a wait count only frames that arrive after this point, not those from before a move.
    void reset() { counts_.clear(); }

private:
    // Owned by value and never parented, so it dies with the counter and takes the connection
    // along.
    QObject context_;
    QHash<QSize, int> counts_;
};

// What the window shows of the current film's picture and video, in words, so that a failed
// comparison says what differs.
QString pictureAndVideoState() {
    const MainWindowControls ui = controls();
    const QPixmap picture = ui.Image1->pixmap();
    // The parts are always in this order, picture, panel, menu item, tool button, device, and
    // every expected string in the tests follows it.
    QStringList parts;
    // The pixmap's own size, e.g. "picture 40x30" for alpha.bmp, because the area never scales
    // what it draws.
    parts << (picture.isNull()
                  ? QStringLiteral("no picture")
                  : QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height()));
    parts << (ui.Panel1->isVisible() ? QStringLiteral("panel shown")
                                     : QStringLiteral("panel hidden"));
    parts << QStringLiteral("menu item %1").arg(ui.N11->isEnabled() ? "on" : "off");
    parts << QStringLiteral("tool button %1").arg(ui.ToolButton4->isEnabled() ? "on" : "off");
    parts << (ui.MediaPlayer1->isOpen() ? QStringLiteral("device open")
                                        : QStringLiteral("no device"));
    // E.g. "picture 50x20, panel hidden, menu item off, tool button off, no device" for Вега.
    return parts.join(QStringLiteral(", "));
}

QString currentTitle() {
    // The Name field of the table's current record, read from the engine rather than from a
    // widget.
    return Form1->Table1->fieldByName(QStringLiteral("Name"))->asString();
}

QString infoOf(const QString& title) {
    // The info text every film row is given, so a test can check that the memo moved to the new
    // film.
    return QStringLiteral("Описание: ") + title;
}

// Random bytes that do not form a playable clip.
QByteArray garbage(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(2024);
    // fillRange writes whole 32-bit words: for 20000 bytes that is 5000 words, which fill the
    // whole array.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Starts like a bitmap, then is not one.
QByteArray damagedBitmap() {
    // The first two bytes are the ones a BMP file starts with, followed by 8 × 33 bytes of text,
    // 266 bytes in all; the window treats this as an invalid bitmap and shows an error, not as a
    // missing picture.
    return QByteArray("BM") + QByteArray("this is not the rest of a bitmap ").repeated(8);
}

// A real BMP of the given size, filled with one colour; the tests read that size back from the
// window's pixmap.
QByteArray bitmapBytes(const QSize& size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saved to a buffer in memory, so nothing is written to disk until writeMedia.
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// Its members carry the state of one test from init to cleanup; the clips and madeClips_ stay for
// the whole case.
class TestPictureVideo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureAndPlayCommandFollowTheFilm_data();
    void pictureAndPlayCommandFollowTheFilm();
    void invalidPictureShowsTheErrorAndKeepsTheState_data();
    void invalidPictureShowsTheErrorAndKeepsTheState();
    void unreadablePictureIsNoPicture_data();
    void unreadablePictureIsNoPicture();
    void playShowsTheClipInThePanel();
    void unopenableClipReportsTheErrorOnce_data();
    void unopenableClipReportsTheErrorOnce();
    void sameMediaNameChangesNothing();
    void filmWithoutVideoClosesTheDeviceAndHidesThePanel();
    void clipPlaysOnUntilTheCommandIsUsedAgain();
    void invalidPictureAtStartUpLeavesAWorkingWindow_data();
    void invalidPictureAtStartUpLeavesAWorkingWindow();

private:
    // Loaded once in initTestCase and written into each new catalogue's media folder as needed.
    QByteArray silentClip_;
    QByteArray soundClip_;
    // Made only when ffmpeg has to build a clip; it lives as long as the test object, so a clip's
    // path stays valid after clip() returns.
    std::unique_ptr<QTemporaryDir> madeClips_;
    std::unique_ptr<CatalogueFixture> catalogue_;
    // Made in init, before catalogue_ and windows_, so boxes raised while the windows open are
    // recorded.
    std::unique_ptr<MessageBoxRecorder> boxes_;
    std::unique_ptr<ProgramWindows> windows_;

    QByteArray clip(const QString& fixtureName, const QSize& size, bool sound);
    void writeMedia(const QString& fileName, const QByteArray& bytes);
    void openFilmCatalogue();
    void moveTo(const QString& title);
    void play();
    FrameCounter* countFrames();
    // Reset first in cleanup, so the counter's connection goes before the player and its sink are
    // destroyed.
    std::unique_ptr<FrameCounter> frames_;
};

// The clips come from the test fixtures; ffmpeg makes them where those are missing.
QByteArray TestPictureVideo::clip(const QString& fixtureName, const QSize& size, bool sound) {
    // QFINDTESTDATA looks for the name near the test's source and binary; if the file does not
    // open, the clip is made instead.
    QFile fixture(QFINDTESTDATA(QStringLiteral("fixtures/") + fixtureName));
    if (fixture.open(QIODevice::ReadOnly)) {
        return fixture.readAll();
    }
    // Searches the PATH; without ffmpeg the empty result makes initTestCase skip.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        return {};
    }
    // One temporary folder holds both made clips.
    if (!madeClips_) {
        madeClips_ = std::make_unique<QTemporaryDir>();
    }
    const QString path = madeClips_->filePath(fixtureName);
    // -v error keeps ffmpeg quiet, -y overwrites, and the lavfi testsrc input draws a test pattern
    // of the given size at 5 frames a second for 2 s, i.e. 10 frames.
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-y"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=%1x%2:rate=5:duration=2")
                                 .arg(size.width())
                                 .arg(size.height())};
    // The sound clip adds a second generated input, a 2 s sine tone, stored as 16-bit PCM.
    if (sound) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=duration=2") << QStringLiteral("-c:a")
                  << QStringLiteral("pcm_s16le");
    }
    // The video is encoded as MJPEG into the given path, whose ".avi" extension picks the
    // container.
    arguments << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << path;
    // execute returns the exit code, or a negative value if ffmpeg crashed or could not start;
    // either way the clip counts as missing.
    if (QProcess::execute(ffmpeg, arguments) != 0) {
        return {};
    }
    QFile made(path);
    return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
}

void TestPictureVideo::initTestCase() {
    silentClip_ = clip(QStringLiteral("clip_64x48.avi"), kSilentClipSize, false);
    soundClip_ = clip(QStringLiteral("clip_80x60_sound.avi"), kSoundClipSize, true);
    if (silentClip_.isEmpty() || soundClip_.isEmpty()) {
        // A skip in initTestCase skips every test of the case, since each test needs a clip.
        QSKIP("No test clips: neither the fixtures nor ffmpeg to make them");
    }
}

void TestPictureVideo::init() {
    // A new recorder per test, so counts and texts start empty.
    boxes_ = std::make_unique<MessageBoxRecorder>();
}

void TestPictureVideo::cleanup() {
    // Torn down in reverse: counter, windows, catalogue files, then the recorder, so boxes raised
    // while the windows close are still recorded.
    frames_.reset();
    windows_.reset();
    catalogue_.reset();
    boxes_.reset();
}

void TestPictureVideo::writeMedia(const QString& fileName, const QByteArray& bytes) {
    catalogue_->writeMediaFile(fileName, bytes);
}

// Films in title order, each with its media name and the files it has:
//   Альфа  alpha    40x30 bitmap, silent clip      Бета   alpha    (the same files)
//   Вега   vega     50x20 bitmap, no clip          Гамма  gamma    30x60 bitmap, sound clip
//   Дельта empty    zero-byte bitmap, silent clip  Ерёма  text     text file as bitmap, clip
//   Жук    damaged  damaged bitmap, no clip        Зет    garbage  no bitmap, garbage clip
//   Ива    (empty media name)                      Кино   none     no files at all
//   Лак    readonly read-only 20x20 bitmap         Мир    big      300x250 bitmap
//   Нота   cut      bitmap cut short in its pixels, silent clip
//   Око    folder   a folder named as the bitmap, silent clip
//   Пар    pipe     a pipe named as the bitmap, silent clip
//   Рог    device   a link to a device named as the bitmap, silent clip
//   Сон    ../../outside  a bitmap and a clip beside the data root's "base", outside the media
//                   folder
//   Тир    locked   a 20x20 bitmap nobody may read, silent clip
//   Ухо    hollow   zero-byte bitmap, no clip
//   Фара   lost     no bitmap, silent clip
void TestPictureVideo::openFilmCatalogue() {
    // Title and media name of each film; the window sorts by title, so the catalogue opens on
    // Альфа whatever the order here.
    const QList<QPair<QString, QString>> films = {
        {QStringLiteral("Альфа"), QStringLiteral("alpha")},
        {QStringLiteral("Бета"), QStringLiteral("alpha")},
        {QStringLiteral("Вега"), QStringLiteral("vega")},
        {QStringLiteral("Гамма"), QStringLiteral("gamma")},
        {QStringLiteral("Дельта"), QStringLiteral("empty")},
        {QStringLiteral("Ерёма"), QStringLiteral("text")},
        {QStringLiteral("Жук"), QStringLiteral("damaged")},
        {QStringLiteral("Зет"), QStringLiteral("garbage")},
        {QStringLiteral("Ива"), QString()},
        {QStringLiteral("Кино"), QStringLiteral("none")},
        {QStringLiteral("Лак"), QStringLiteral("readonly")},
        {QStringLiteral("Мир"), QStringLiteral("big")},
        {QStringLiteral("Нота"), QStringLiteral("cut")},
        {QStringLiteral("Око"), QStringLiteral("folder")},
        {QStringLiteral("Пар"), QStringLiteral("pipe")},
        {QStringLiteral("Рог"), QStringLiteral("device")},
        {QStringLiteral("Сон"), QStringLiteral("../../outside")},
        {QStringLiteral("Тир"), QStringLiteral("locked")},
        {QStringLiteral("Ухо"), QStringLiteral("hollow")},
        {QStringLiteral("Фара"), QStringLiteral("lost")}};
    std::vector<FilmRow> rows;
    for (const auto& [title, media] : films) {
        // Every row gets the same genre and infoOf(title) as its info, so the memo checks can
        // match by title.
        rows.push_back({title, QStringLiteral("драма"), media, infoOf(title)});
    }
    catalogue_ = std::make_unique<CatalogueFixture>(rows);
    QVERIFY2(catalogue_->isValid(), qPrintable(catalogue_->error()));

    writeMedia(QStringLiteral("alpha.bmp"), bitmapBytes({40, 30}, Qt::red));
    writeMedia(QStringLiteral("alpha.avi"), silentClip_);
    writeMedia(QStringLiteral("vega.bmp"), bitmapBytes({50, 20}, Qt::green));
    writeMedia(QStringLiteral("gamma.bmp"), bitmapBytes({30, 60}, Qt::blue));
    writeMedia(QStringLiteral("gamma.avi"), soundClip_);
    // A file of zero bytes; the test expects it to read as "no picture", not as an error.
    writeMedia(QStringLiteral("empty.bmp"), QByteArray(""));
    writeMedia(QStringLiteral("empty.avi"), silentClip_);
    writeMedia(QStringLiteral("text.bmp"), QByteArray("A film's picture, they said.\n"));
    writeMedia(QStringLiteral("text.avi"), silentClip_);
    writeMedia(QStringLiteral("damaged.bmp"), damagedBitmap());
    writeMedia(QStringLiteral("garbage.avi"), garbage(20000));
    writeMedia(QStringLiteral("readonly.bmp"), bitmapBytes({20, 20}, Qt::yellow));
    writeMedia(QStringLiteral("big.bmp"), bitmapBytes({300, 250}, Qt::cyan));
    // Only the first 3000 bytes are kept, so the header is whole but the pixels stop early, which
    // the window reports as an invalid bitmap.
    writeMedia(QStringLiteral("cut.bmp"), bitmapBytes({40, 30}, Qt::magenta).left(3000));
    writeMedia(QStringLiteral("cut.avi"), silentClip_);
    const QDir media(catalogue_->mediaFolder());
    // A folder carrying the bitmap's name; opening it as a picture fails, which the test expects
    // to read as no picture.
    QVERIFY(media.mkdir(QStringLiteral("folder.bmp")));
    writeMedia(QStringLiteral("folder.avi"), silentClip_);
#ifdef Q_OS_UNIX
    // A named pipe: a reader that opens it waits for a writer, so this checks that moving to Пар
    // finishes and leaves the area empty. Like the link below, only on Unix, matching the rows
    // added only there.
    QVERIFY(::mkfifo(QFile::encodeName(media.filePath(QStringLiteral("pipe.bmp"))).constData(),
                     0644) == 0);
    // A symbolic link to an endless source of zero bytes, named like the bitmap.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), media.filePath(QStringLiteral("device.bmp"))));
#endif
    writeMedia(QStringLiteral("pipe.avi"), silentClip_);
    writeMedia(QStringLiteral("device.avi"), silentClip_);
    writeMedia(QStringLiteral("locked.bmp"), bitmapBytes({20, 20}, Qt::yellow));
    writeMedia(QStringLiteral("locked.avi"), silentClip_);
    // Empty permissions: no one may read the file; a process that permissions do not bind is
    // skipped in the test that uses Тир.
    QFile::setPermissions(media.filePath(QStringLiteral("locked.bmp")), QFileDevice::Permissions());
    writeMedia(QStringLiteral("hollow.bmp"), QByteArray(""));
    writeMedia(QStringLiteral("lost.avi"), silentClip_);
    const QDir root(catalogue_->root());
    // Beside the data root's "base", where the media name ../../outside leads; the test expects
    // the window not to show it.
    testsupport::writeFile(root.filePath(QStringLiteral("outside.bmp")),
                           bitmapBytes({10, 10}, Qt::red));
    testsupport::writeFile(root.filePath(QStringLiteral("outside.avi")), silentClip_);
    // Read-only for all; the test expects it to be shown like any bitmap.
    QFile::setPermissions(QDir(catalogue_->mediaFolder()).filePath(QStringLiteral("readonly.bmp")),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    // The windows are opened only once every file exists, so the first refresh sees them; this
    // start must raise no box and show Альфа.
    windows_ = std::make_unique<ProgramWindows>();
    QCOMPARE(boxes_->texts(), QStringList());
    QCOMPARE(currentTitle(), QStringLiteral("Альфа"));
}

void TestPictureVideo::moveTo(const QString& title) {
    // Moves to the nearest title, then checks for an exact match, so a missing title fails here
    // and not in a later comparison.
    Form1->Table1->findNearest(title);
    QCOMPARE(currentTitle(), title);
}

// The play command as the user gives it: a press on the tool button.
void TestPictureVideo::play() {
    QToolButton* button = controls().ToolButton4;
    // Pressing a disabled button does nothing, so a test would go on as if played; this check
    // stops it first.
    QVERIFY(button->isEnabled());
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// The panel's video sink exists once a clip has been played.
FrameCounter* TestPictureVideo::countFrames() {
    // Null until a clip has been played, so counting can only start after play().
    QVideoSink* sink = controls().MediaPlayer1->videoSink();
    if (!sink) {
        return nullptr;
    }
    // Replaces any earlier counter, whose connection ends with it.
    frames_ = std::make_unique<FrameCounter>(sink);
    return frames_.get();
}

void TestPictureVideo::pictureAndPlayCommandFollowTheFilm_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    const QString alpha = QStringLiteral("Альфа");
    const QString vega = QStringLiteral("Вега");
    const QString hidden = QStringLiteral("panel hidden, ");
    const QString on = QStringLiteral("menu item on, tool button on, no device");
    const QString off = QStringLiteral("menu item off, tool button off, no device");

    // Each row starts on a film with another media name, because moving between films that share a
    // media name refreshes nothing.
    QTest::newRow("bitmap and clip") << vega << alpha << "picture 40x30, " + hidden + on;
    QTest::newRow("bitmap, no clip") << alpha << vega << "picture 50x20, " + hidden + off;
    QTest::newRow("no files") << alpha << QStringLiteral("Кино") << "no picture, " + hidden + off;
    QTest::newRow("empty media name")
        << alpha << QStringLiteral("Ива") << "no picture, " + hidden + off;
    // Зет has a clip file but no bitmap; the file's presence alone turns the command on, though it
    // fails to open later.
    QTest::newRow("a clip file that will not play still offers the command")
        << vega << QStringLiteral("Зет") << "no picture, " + hidden + on;
    QTest::newRow("read-only bitmap is shown")
        << alpha << QStringLiteral("Лак") << "picture 20x20, " + hidden + off;
    QTest::newRow("bitmap larger than the area, kept at its size")
        << alpha << QStringLiteral("Мир") << "picture 300x250, " + hidden + off;
    // The name is not followed out of the media folder, though a picture and a clip are there.
    QTest::newRow("media name leading out of the media folder")
        << alpha << QStringLiteral("Сон") << "no picture, " + hidden + off;
}

void TestPictureVideo::pictureAndPlayCommandFollowTheFilm() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    openFilmCatalogue();
    moveTo(from);
    moveTo(to);

    QCOMPARE(pictureAndVideoState(), expected);
    QCOMPARE(boxes_->texts(), QStringList());
    // Drawn at its own size from the top-left corner of the fixed area, never scaled.
    QLabel* area = controls().Image1;
    // Fixed size, so Мир's 300x250 bitmap spills past the area while the pixmap keeps its own
    // size.
    QCOMPARE(area->size(), QSize(233, 209));
    QVERIFY(!area->hasScaledContents());
    // Only the horizontal and vertical flags for left and top are masked out, so other alignment
    // bits do not matter.
    QCOMPARE(area->alignment() & (Qt::AlignLeft | Qt::AlignTop), Qt::AlignLeft | Qt::AlignTop);
}

void TestPictureVideo::invalidPictureShowsTheErrorAndKeepsTheState_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("invalid");
    QTest::addColumn<QString>("expected");

    // Each film's clip would switch the play command had the refresh gone on after the error.
    QTest::newRow("text file, with a clip, while a clip plays")
        << QString() << QStringLiteral("Ерёма")
        << QStringLiteral(
               "picture 40x30, panel shown, menu item off, tool button off, device open");
    QTest::newRow("bitmap cut short, with a clip, while a clip plays")
        << QString() << QStringLiteral("Нота")
        << QStringLiteral(
               "picture 40x30, panel shown, menu item off, tool button off, device open");
    QTest::newRow("damaged bitmap, no clip, with the command offered")
        << QStringLiteral("Гамма") << QStringLiteral("Жук")
        << QStringLiteral("picture 30x60, panel shown, menu item on, tool button on, device open");
}

void TestPictureVideo::invalidPictureShowsTheErrorAndKeepsTheState() {
    QFETCH(QString, before);
    QFETCH(QString, invalid);
    QFETCH(QString, expected);
    openFilmCatalogue();
    // Played first, so the state to keep has the device open and the panel shown.
    play();
    if (!before.isEmpty()) {
        moveTo(before);
    }
    QCOMPARE(pictureAndVideoState(), expected);

    moveTo(invalid);
    // QTRY because the box may come only after the event loop has run.
    QTRY_COMPARE(boxes_->count(), 1);
    const MessageBoxRecorder::Box box = boxes_->boxes().first();
    QCOMPARE(box.text, kInvalidBitmap);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, platform::applicationTitle());
    // The state from before the move is kept: e.g. for Ерёма the picture stays 40x30 and the
    // command stays off, though text.avi exists.
    QCOMPARE(pictureAndVideoState(), expected);
    // The memo still moves to the new film; only the picture refresh stops at the error.
    QCOMPARE(controls().DBMemo1->toPlainText(), infoOf(invalid));

    // The next film is shown as usual.
    moveTo(QStringLiteral("Вега"));
    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 50x20, panel hidden, menu item off, tool button off, no device"));
    // Still one box: moving to Вега raised no new error.
    QCOMPARE(boxes_->count(), 1);
}

void TestPictureVideo::unreadablePictureIsNoPicture_data() {
    QTest::addColumn<QString>("film");
    QTest::addColumn<QString>("expected");

    // A clip of the previous film plays on; the film's own clip decides the play command.
    const QString withClip =
        QStringLiteral("no picture, panel shown, menu item on, tool button on, device open");
    // Each of these films has a clip, so the command is on while Альфа's clip, still open, keeps
    // the panel shown.
    QTest::newRow("no file, with a clip") << QStringLiteral("Фара") << withClip;
    QTest::newRow("zero bytes, with a clip") << QStringLiteral("Дельта") << withClip;
    QTest::newRow("folder, with a clip") << QStringLiteral("Око") << withClip;
    QTest::newRow("no read permission, with a clip") << QStringLiteral("Тир") << withClip;
#ifdef Q_OS_UNIX
    QTest::newRow("pipe, with a clip") << QStringLiteral("Пар") << withClip;
    QTest::newRow("link to a device, with a clip") << QStringLiteral("Рог") << withClip;
#endif
    QTest::newRow("zero bytes, no clip")
        << QStringLiteral("Ухо")
        << QStringLiteral("no picture, panel hidden, menu item off, tool button off, no device");
}

// A picture file that cannot be opened or read is no error: the area is cleared, no box, and
// the clip sets the play command as for a film without a picture.
void TestPictureVideo::unreadablePictureIsNoPicture() {
    QFETCH(QString, film);
    QFETCH(QString, expected);
    openFilmCatalogue();
    play();
    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 40x30, panel shown, menu item off, tool button off, device open"));

    {
        // The move happens while this guard is alive; it ends at the closing brace, before the
        // checks.
        const testsupport::PermissionsApply permissions;
        // Тир depends on a file no one may read; if permissions do not bind this process, the row
        // proves nothing and is skipped.
        if (film == QStringLiteral("Тир") && testsupport::PermissionsApply::bypassed()) {
            QSKIP("File permissions do not bind this process");
        }
        moveTo(film);
    }
    QCOMPARE(pictureAndVideoState(), expected);
    QCOMPARE(controls().DBMemo1->toPlainText(), infoOf(film));
    // Errors arrive later than the move when they come from elsewhere; none may come.
    QTest::qWait(100);
    QCOMPARE(boxes_->texts(), QStringList());
}

void TestPictureVideo::playShowsTheClipInThePanel() {
    openFilmCatalogue();
    const MainWindowControls ui = controls();
    play();

    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 40x30, panel shown, menu item off, tool button off, device open"));
    // Canonical paths, so a relative path or a link in the media folder's path still compares
    // equal.
    QCOMPARE(QFileInfo(ui.MediaPlayer1->fileName()).canonicalFilePath(),
             QFileInfo(QDir(catalogue_->mediaFolder()).filePath(QStringLiteral("alpha.avi")))
                 .canonicalFilePath());
    // The panel is the player's display, where the clip must appear.
    QCOMPARE(ui.MediaPlayer1->display(), ui.Panel1);
    // The picture fills the panel's inside, whether or not that counts the panel's border.
    const QRect shown = ui.MediaPlayer1->displayRect();
    QVERIFY2(ui.Panel1->rect().contains(shown) && shown.contains(ui.Panel1->contentsRect()),
             qPrintable(QStringLiteral("video at %1,%2 %3x%4")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())));
    // Exactly one video widget in the panel, and it is visible.
    const auto videos = ui.Panel1->findChildren<QVideoWidget*>();
    QCOMPARE(videos.size(), 1);
    QVERIFY(videos.first()->isVisible());

    FrameCounter* frames = countFrames();
    QVERIFY(frames);
    // At least 3 of the clip's 10 frames must arrive within 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSilentClipSize) >= 3, 5000);
    QCOMPARE(boxes_->texts(), QStringList());
}

void TestPictureVideo::unopenableClipReportsTheErrorOnce_data() {
    QTest::addColumn<bool>("playedBefore");
    QTest::addColumn<QString>("expected");

    // The device part is left out here, because it differs before and after the failed play.
    QTest::newRow("nothing played before")
        << false << QStringLiteral("no picture, panel hidden, menu item on, tool button on");
    QTest::newRow("another film's clip shown")
        << true << QStringLiteral("no picture, panel shown, menu item on, tool button on");
}

void TestPictureVideo::unopenableClipReportsTheErrorOnce() {
    QFETCH(bool, playedBefore);
    QFETCH(QString, expected);
    openFilmCatalogue();
    if (playedBefore) {
        play();
    }
    moveTo(QStringLiteral("Зет"));
    // Before the play, the device is open only if Альфа's clip was played.
    QCOMPARE(pictureAndVideoState(), expected + (playedBefore ? QStringLiteral(", device open")
                                                              : QStringLiteral(", no device")));

    play();
    // The media layer reports one failure several times over, some of it late.
    QTest::qWait(1000);
    QCOMPARE(boxes_->count(), 1);
    const MessageBoxRecorder::Box box = boxes_->boxes().first();
    // The wording comes from the media layer, so only a non-trivial text ending in a full stop is
    // required.
    QVERIFY2(box.text.size() > 1 && box.text.endsWith(QLatin1Char('.')), qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The device of the clip shown before was closed before the failed open.
    QCOMPARE(pictureAndVideoState(), expected + QStringLiteral(", no device"));
}

void TestPictureVideo::sameMediaNameChangesNothing() {
    openFilmCatalogue();
    play();
    const QString playing =
        QStringLiteral("picture 40x30, panel shown, menu item off, tool button off, device open");
    QCOMPARE(pictureAndVideoState(), playing);

    // Бета shares Альфа's media name alpha, so nothing is refreshed and the clip plays on with the
    // command off.
    moveTo(QStringLiteral("Бета"));
    QCOMPARE(pictureAndVideoState(), playing);

    // A film with another media name does refresh.
    moveTo(QStringLiteral("Гамма"));
    // Гамма refreshes: a new picture, the command on for gamma.avi, while Альфа's clip still plays
    // in the panel.
    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 30x60, panel shown, menu item on, tool button on, device open"));
}

void TestPictureVideo::filmWithoutVideoClosesTheDeviceAndHidesThePanel() {
    openFilmCatalogue();
    play();
    FrameCounter* frames = countFrames();
    QVERIFY(frames);
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSilentClipSize) >= 1, 5000);

    moveTo(QStringLiteral("Вега"));
    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 50x20, panel hidden, menu item off, tool button off, no device"));
    // At 5 frames a second, 600 ms would bring about 3 frames if the clip still played; 0 shows
    // the device was closed.
    frames->reset();
    QTest::qWait(600);
    QCOMPARE(frames->framesOf(kSilentClipSize), 0);
}

void TestPictureVideo::clipPlaysOnUntilTheCommandIsUsedAgain() {
    openFilmCatalogue();
    play();
    FrameCounter* frames = countFrames();
    QVERIFY(frames);
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSilentClipSize) >= 1, 5000);

    moveTo(QStringLiteral("Гамма"));
    frames->reset();
    // After moving to Гамма, Альфа's clip keeps sending frames.
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSilentClipSize) >= 2, 3000);
    QVERIFY(controls().Panel1->isVisible());

    play();
    // Playing Гамма switches to its 80x60 clip.
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSoundClipSize) >= 2, 5000);
    QCOMPARE(
        pictureAndVideoState(),
        QStringLiteral("picture 30x60, panel shown, menu item off, tool button off, device open"));
    frames->reset();
    QTRY_VERIFY_WITH_TIMEOUT(frames->framesOf(kSoundClipSize) >= 2, 3000);
    // After this reset no frame of the silent clip arrives, so the old clip was replaced and did
    // not keep playing beside the new one.
    QCOMPARE(frames->framesOf(kSilentClipSize), 0);
    QCOMPARE(boxes_->texts(), QStringList());
}

void TestPictureVideo::invalidPictureAtStartUpLeavesAWorkingWindow_data() {
    QTest::addColumn<QStringList>("storedTitles");
    QTest::addColumn<QStringList>("mediaNames");
    QTest::addColumn<QString>("expected");

    // The catalogue opens on the first film stored; the window then moves to the first title.
    QTest::newRow("first film stored, met while binding")
        << QStringList{QStringLiteral("Альфа"), QStringLiteral("Вега"), QStringLiteral("Бета")}
        << QStringList{QStringLiteral("damaged"), QStringLiteral("vega"), QStringLiteral("alpha")}
        << QStringLiteral("no picture, panel hidden, menu item off, tool button off, no device");
    // Яхта is stored first, with alpha's files; the move to Альфа, whose bitmap is damaged, raises
    // the error and keeps Яхта's picture and play command.
    QTest::newRow("first title, met when moving to it")
        << QStringList{QStringLiteral("Яхта"), QStringLiteral("Альфа"), QStringLiteral("Бета")}
        << QStringList{QStringLiteral("alpha"), QStringLiteral("damaged"), QStringLiteral("vega")}
        << QStringLiteral("picture 40x30, panel hidden, menu item on, tool button on, no device");
}

void TestPictureVideo::invalidPictureAtStartUpLeavesAWorkingWindow() {
    QFETCH(QStringList, storedTitles);
    QFETCH(QStringList, mediaNames);
    QFETCH(QString, expected);
    std::vector<FilmRow> rows;
    // Each genre names its film, so the genre edit shows which record is current.
    for (int i = 0; i < storedTitles.size(); ++i) {
        rows.push_back({storedTitles.at(i), QStringLiteral("жанр ") + storedTitles.at(i),
                        mediaNames.at(i), infoOf(storedTitles.at(i))});
    }
    catalogue_ = std::make_unique<CatalogueFixture>(rows);
    QVERIFY2(catalogue_->isValid(), qPrintable(catalogue_->error()));
    // Only these files exist; the second row's Вега has no media name that uses vega.bmp.
    writeMedia(QStringLiteral("damaged.bmp"), damagedBitmap());
    writeMedia(QStringLiteral("alpha.bmp"), bitmapBytes({40, 30}, Qt::red));
    writeMedia(QStringLiteral("alpha.avi"), silentClip_);
    writeMedia(QStringLiteral("vega.bmp"), bitmapBytes({50, 20}, Qt::green));

    windows_ = std::make_unique<ProgramWindows>();
    // Exactly one box, raised while the windows were built.
    QCOMPARE(boxes_->texts(), QStringList{kInvalidBitmap});
    QCOMPARE(pictureAndVideoState(), expected);

    // Everything the window's creation does after binding the media name was done.
    const MainWindowControls ui = controls();
    QCOMPARE(Form1->Table1->indexName(), QStringLiteral("NameID"));
    QCOMPARE(currentTitle(), QStringLiteral("Альфа"));
    QCOMPARE(ui.DBMemo1->toPlainText(), infoOf(QStringLiteral("Альфа")));
    QCOMPARE(ui.DBEdit1->text(), QStringLiteral("жанр Альфа"));
    QStringList listed;
    const QAbstractItemModel* list = ui.DBGrid1->model();
    for (int row = 0; row < list->rowCount(); ++row) {
        listed << list->index(row, 0).data().toString();
    }
    QStringList titles = storedTitles;
    // QStringList::sort compares code points, which puts these Cyrillic titles in the grid's title
    // order.
    titles.sort();
    QCOMPARE(listed, titles);
    QCOMPARE(ui.DBGrid1->currentIndex().data().toString(), QStringLiteral("Альфа"));
    // Three films stored, so the count panel reads 3.
    QCOMPARE(ui.StatusBar1->panelText(0), QStringLiteral(" Всего записей: 3"));
    QCOMPARE(ui.ProgressBar1->parentWidget(), ui.StatusBar1);
    // Right after the count's panel, which is at least 120 pixels wide.
    QCOMPARE(ui.ProgressBar1->geometry(), QRect(ui.StatusBar1->panelWidth(0), 2, 150, 17));

    // And the window works: the next film is shown without another error.
    moveTo(QStringLiteral("Бета"));
    // The move to Бета shows its film and raises no second box.
    QCOMPARE(boxes_->count(), 1);
}

// Makes main(), which creates the application object and runs every slot above in order.
QTEST_MAIN(TestPictureVideo)
#include "test_picture_video.moc"
