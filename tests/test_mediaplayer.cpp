#include "platform/core/Error.h"
#include "platform/media/MediaPlayer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>

#include <memory>

using platform::MediaPlayer;

namespace {

// Both clips last 2 s at 5 frames a second; their picture sizes tell them apart.
const QSize kSoundClipSize(80, 60);
const QSize kSilentClipSize(64, 48);

// The video panel of the main window is this size.
const QSize kPanelSize(233, 161);

// Counts the frames a video sink receives, by picture size, from the moment it is made.
class FrameCounter {
public:
    explicit FrameCounter(QVideoSink* sink) {
        QObject::connect(sink, &QVideoSink::videoFrameChanged, &context_,
                         [this](const QVideoFrame& frame) {
                             if (frame.isValid())
                                 ++counts_[frame.size()];
                         });
    }
    int framesOf(const QSize& size) const { return counts_.value(size); }
    void reset() { counts_.clear(); }

private:
    QObject context_;
    QHash<QSize, int> counts_;
};

QString errorOfOpen(MediaPlayer& player) {
    try {
        player.open();
    } catch (const platform::Error& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playDeliversFramesInsideTheDisplay();
    void openFailureThrowsTheFirstErrorOnceAndLeavesNothingOpen_data();
    void openFailureThrowsTheFirstErrorOnceAndLeavesNothingOpen();
    void openWithoutFileNameThrows();
    void closeWithNothingOpenDoesNothing();
    void playWithNothingOpenThrows();
    void openingSecondClipClosesTheFirst();
    void videoFillsTheDisplayUntilARectIsSet();
    void endOfClipNotifiesOnceAndKeepsTheDeviceOpen();
    void displayDestroyedWhilePlayingIsSurvived();
    void prepareBackendKeepsTheUsersChoice_data();
    void prepareBackendKeepsTheUsersChoice();

private:
    QString soundClip() const { return QFINDTESTDATA("fixtures/clip_80x60_sound.avi"); }
    QString silentClip() const { return QFINDTESTDATA("fixtures/clip_64x48.avi"); }
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    void openAndPlay(const QString& clip);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QWidget> window_;
    QWidget* panel_ = nullptr;
    MediaPlayer* player_ = nullptr;
};

void TestMediaPlayer::init() {
    QVERIFY(!soundClip().isEmpty());
    QVERIFY(!silentClip().isEmpty());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());

    // Like the main window: a panel to show the video in and the hidden control beside it.
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    panel_ = new QWidget(window_.get());
    panel_->setGeometry(QRect(QPoint(8, 8), kPanelSize));
    player_ = new MediaPlayer(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestMediaPlayer::cleanup() {
    window_.reset();
    panel_ = nullptr;
    player_ = nullptr;
    folder_.reset();
}

QString TestMediaPlayer::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = folder_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestMediaPlayer::openAndPlay(const QString& clip) {
    player_->setFileName(clip);
    player_->open();
    player_->setDisplay(panel_);
    player_->setDisplayRect(panel_->rect());
    player_->play();
}

void TestMediaPlayer::playDeliversFramesInsideTheDisplay() {
    player_->setDisplay(panel_);
    FrameCounter frames(player_->videoSink());

    player_->setFileName(soundClip());
    player_->open();
    QVERIFY(player_->isOpen());
    player_->setDisplayRect(panel_->rect());
    player_->play();

    // The clip has sound and the test machine has no sound device: the picture plays on.
    QTRY_VERIFY_WITH_TIMEOUT(frames.framesOf(kSoundClipSize) > 1, 3000);
    const auto videos = panel_->findChildren<QVideoWidget*>();
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos.first()->videoSink(), player_->videoSink());
    QVERIFY(videos.first()->isVisible());
    QVERIFY(!player_->isVisible());
}

void TestMediaPlayer::openFailureThrowsTheFirstErrorOnceAndLeavesNothingOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("errors");

    QByteArray garbage(20000, Qt::Uninitialized);
    QRandomGenerator random(1234);
    random.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    QFile clip(QFINDTESTDATA("fixtures/clip_80x60_sound.avi"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray truncated = clip.read(6000);

    // The media layer reports each of these more than once, the first text being the telling
    // one: "Internal data stream error." and the like follow.
    QTest::newRow("garbage") << "garbage.avi" << garbage
                             << QStringList{"Could not determine type of stream."};
    QTest::newRow("missing") << "missing.avi" << QByteArray() << QStringList{"Resource not found."};
    QTest::newRow("empty") << "empty.avi" << QByteArray("")
                           << QStringList{"Stream contains no data."};
    // A clip cut short inside its header: once another clip has played, the media layer
    // often loses this report and the file stays "loading" for good, so open gives up.
    QTest::newRow("truncated") << "truncated.avi" << truncated
                               << QStringList{"Could not demultiplex stream.",
                                              "The media file did not load in time."};
}

void TestMediaPlayer::openFailureThrowsTheFirstErrorOnceAndLeavesNothingOpen() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, errors);
    QString path = folder_->filePath(name);
    if (!bytes.isNull())
        path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());

    openAndPlay(silentClip());
    player_->setFileName(path);
    const QString error = errorOfOpen(*player_);
    QVERIFY2(errors.contains(error), qPrintable(error));
    QVERIFY(!player_->isOpen());
    QVERIFY(!panel_->findChild<QVideoWidget*>()->isVisible());

    // The reports that follow the first must neither fail the next open nor show anything.
    player_->setFileName(soundClip());
    QCOMPARE(errorOfOpen(*player_), QString());
    QTest::qWait(300);
    QVERIFY(player_->isOpen());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMediaPlayer::openWithoutFileNameThrows() {
    QVERIFY(!errorOfOpen(*player_).isEmpty());
    QVERIFY(!player_->isOpen());
}

void TestMediaPlayer::closeWithNothingOpenDoesNothing() {
    player_->close();
    QVERIFY(!player_->isOpen());

    player_->setFileName(silentClip());
    player_->open();
    player_->close();
    player_->close();
    QVERIFY(!player_->isOpen());
    QCOMPARE(player_->fileName(), silentClip());
}

void TestMediaPlayer::playWithNothingOpenThrows() {
    QVERIFY_THROWS_EXCEPTION(platform::Error, player_->play());

    player_->setFileName(silentClip());
    player_->open();
    player_->close();
    QVERIFY_THROWS_EXCEPTION(platform::Error, player_->play());
}

void TestMediaPlayer::openingSecondClipClosesTheFirst() {
    player_->setDisplay(panel_);
    FrameCounter frames(player_->videoSink());
    openAndPlay(soundClip());
    QTRY_VERIFY_WITH_TIMEOUT(frames.framesOf(kSoundClipSize) > 0, 3000);

    player_->setFileName(silentClip());
    player_->open();
    frames.reset();
    player_->play();

    QTRY_VERIFY_WITH_TIMEOUT(frames.framesOf(kSilentClipSize) > 2, 3000);
    QCOMPARE(frames.framesOf(kSoundClipSize), 0);
    QVERIFY(player_->isOpen());

    // The first clip shares the sink, so its frames alone cannot show that it stopped: its
    // device (the media layer's player, kept inside the control) must be gone altogether.
    QTRY_COMPARE(player_->findChildren<QMediaPlayer*>().size(), 1);
    QCOMPARE(player_->findChild<QMediaPlayer*>()->source().fileName(),
             QFileInfo(silentClip()).fileName());
}

void TestMediaPlayer::videoFillsTheDisplayUntilARectIsSet() {
    player_->setDisplay(panel_);
    auto* video = panel_->findChild<QVideoWidget*>();
    QVERIFY(video);
    QCOMPARE(video->geometry(), panel_->rect());
    QCOMPARE(video->aspectRatioMode(), Qt::IgnoreAspectRatio);

    const QRect inner(10, 20, 100, 50);
    player_->setDisplayRect(inner);
    QCOMPARE(video->geometry(), inner);
    QCOMPARE(player_->displayRect(), inner);

    // Nothing to see until a device is open; then the video shows where it was put.
    QVERIFY(!video->isVisible());
    player_->setFileName(silentClip());
    player_->open();
    QVERIFY(video->isVisible());
    QCOMPARE(video->geometry(), inner);
    player_->close();
    QVERIFY(!video->isVisible());

    // Another display gets its own video widget, filling it; the old one goes.
    QWidget other(window_.get());
    other.setGeometry(250, 8, 120, 90);
    player_->setDisplay(&other);
    QTRY_COMPARE(panel_->findChildren<QVideoWidget*>().size(), 0);
    QCOMPARE(player_->displayRect(), other.rect());
    QCOMPARE(player_->display(), &other);
    player_->setDisplay(nullptr);
    QCOMPARE(player_->videoSink(), nullptr);
}

void TestMediaPlayer::endOfClipNotifiesOnceAndKeepsTheDeviceOpen() {
    QSignalSpy ends(player_, &MediaPlayer::notify);
    openAndPlay(silentClip());
    QVERIFY(ends.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 6000);
    QTest::qWait(300);
    QCOMPARE(ends.count(), 1);
    QVERIFY(player_->isOpen());
    QVERIFY(panel_->findChild<QVideoWidget*>()->isVisible());
}

// The main window may destroy the video panel before the control. A media layer player whose
// sink is destroyed under it can stall for good, so the clip must play on all the same.
void TestMediaPlayer::displayDestroyedWhilePlayingIsSurvived() {
    openAndPlay(soundClip());
    QTest::qWait(200);

    delete panel_;
    panel_ = nullptr;
    QCOMPARE(player_->videoSink(), nullptr);
    QTest::qWait(300);
    QVERIFY(player_->isOpen());

    // A new display takes up the playing clip.
    QWidget display(window_.get());
    display.resize(kPanelSize);
    display.show();
    player_->setDisplay(&display);
    FrameCounter frames(player_->videoSink());
    QTRY_VERIFY_WITH_TIMEOUT(frames.framesOf(kSoundClipSize) > 0, 3000);
    player_->close();
}

void TestMediaPlayer::prepareBackendKeepsTheUsersChoice_data() {
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QByteArray>("expected");
#if defined(Q_OS_LINUX)
    QTest::newRow("unset") << QByteArray() << QByteArray("gstreamer");
#endif
    QTest::newRow("chosen") << QByteArray("ffmpeg") << QByteArray("ffmpeg");
}

void TestMediaPlayer::prepareBackendKeepsTheUsersChoice() {
    QFETCH(QByteArray, preset);
    QFETCH(QByteArray, expected);
    const QByteArray saved = qgetenv("QT_MEDIA_BACKEND");
    const bool wasSet = qEnvironmentVariableIsSet("QT_MEDIA_BACKEND");
    if (preset.isNull())
        qunsetenv("QT_MEDIA_BACKEND");
    else
        qputenv("QT_MEDIA_BACKEND", preset);

    MediaPlayer::prepareBackend();
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");

    if (wasSet)
        qputenv("QT_MEDIA_BACKEND", saved);
    else
        qunsetenv("QT_MEDIA_BACKEND");
    QCOMPARE(chosen, expected);
}

int main(int argc, char* argv[]) {
    // As the program does: the backend is chosen before the first multimedia object exists.
    MediaPlayer::prepareBackend();
    QApplication application(argc, argv);
    TestMediaPlayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mediaplayer.moc"
