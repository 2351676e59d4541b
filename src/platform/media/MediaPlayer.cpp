#include "platform/media/MediaPlayer.h"

#include "platform/core/Error.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <optional>
#include <utility>

namespace platform {

namespace {

// Long enough for any local clip; a file that has not loaded by then will not. The wait needs
// an end of its own: a clip whose header is cut short at times never reports its failure.
constexpr int kOpenTimeoutMs = 5000;

const char* const kNoFileName = "No media file name is set.";
const char* const kNotLoadedInTime = "The media file did not load in time.";
const char* const kClosedWhileOpening = "The media device was closed while it was opening.";
const char* const kCannotOpen = "The media file cannot be opened.";
const char* const kNotOpen = "The media device is not open.";

bool gstreamerPluginInstalled() {
    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    for (const QString& folder : pluginFolders) {
        const QDir multimedia(folder + QStringLiteral("/multimedia"));
        if (!multimedia.entryList({QStringLiteral("*gstreamer*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

bool hasLoaded(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    default:
        return false;
    }
}

// Gives the player its source and waits, with the event loop running, until the file has
// loaded or failed. Returns nothing when it loaded, or the first failure's text. The media
// layer reports one failure several times over; only the first counts, and the rest arrive
// after this wait has stopped listening. User input waits meanwhile, so a second click on
// "play" cannot start another open inside this one.
std::optional<QString> loadSource(QMediaPlayer& player, const QUrl& source) {
    QEventLoop loop;
    bool finished = false;
    std::optional<QString> failure;
    const auto finish = [&](std::optional<QString> outcome) {
        if (finished)
            return;
        finished = true;
        failure = std::move(outcome);
        loop.quit();
    };
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop,
                     [&](QMediaPlayer::Error error, const QString& text) {
                         if (error != QMediaPlayer::NoError)
                             finish(text.isEmpty() ? QString::fromLatin1(kCannotOpen) : text);
                     });
    QObject::connect(
        &player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
            if (hasLoaded(status))
                finish(std::nullopt);
            else if (status == QMediaPlayer::InvalidMedia)
                finish(player.errorString().isEmpty() ? QString::fromLatin1(kCannotOpen)
                                                      : player.errorString());
        });
    QTimer::singleShot(kOpenTimeoutMs, &loop,
                       [&] { finish(QString::fromLatin1(kNotLoadedInTime)); });

    player.setSource(source);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return failure;
}

} // namespace

MediaPlayer::MediaPlayer(QWidget* parent) : QWidget(parent) {
    prepareBackend();
    hide();
}

MediaPlayer::~MediaPlayer() {
    close();
    // The video widget lives inside the owner's display, not inside this control.
    delete video_.data();
}

void MediaPlayer::prepareBackend() {
#if defined(Q_OS_LINUX)
    // Qt 6.4 on Linux comes with two backends. The FFmpeg one crashes on a clip with sound when
    // the machine has no sound device, so we ask for GStreamer, unless the user has chosen.
    // Naming a backend whose plugin is missing aborts the program, hence the look first. The
    // backend is chosen when the first multimedia object is made; setting it later is harmless.
    if (qEnvironmentVariableIsSet("QT_MEDIA_BACKEND") || !gstreamerPluginInstalled())
        return;
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
#endif
}

void MediaPlayer::setFileName(const QString& fileName) {
    fileName_ = fileName;
}

QString MediaPlayer::fileName() const {
    return fileName_;
}

void MediaPlayer::open() {
    close();
    if (fileName_.isEmpty())
        throw Error(QString::fromLatin1(kNoFileName));

    QMediaPlayer* const opening = createDevice();
    device_ = opening;
    const QUrl source = QUrl::fromLocalFile(QFileInfo(fileName_).absoluteFilePath());
    const std::optional<QString> failure = loadSource(*opening, source);
    // Timers run during the wait; one of them may have closed this device or opened another.
    if (device_ != opening)
        throw Error(QString::fromLatin1(kClosedWhileOpening));
    if (failure) {
        releaseDevice();
        throw Error(*failure);
    }
    showVideoWhenOpen();
}

void MediaPlayer::close() {
    if (!device_)
        return;
    if (video_)
        video_->hide();
    releaseDevice();
}

bool MediaPlayer::isOpen() const {
    return device_ != nullptr;
}

void MediaPlayer::setDisplay(QWidget* display) {
    if (display == display_ && (video_ || !display))
        return;
    display_ = display;
    delete video_.data();
    if (display)
        video_ = makeVideoWidget(display);
    showVideoWhenOpen();
}

QWidget* MediaPlayer::display() const {
    return display_;
}

void MediaPlayer::setDisplayRect(const QRect& rect) {
    if (video_)
        video_->setGeometry(rect);
}

QRect MediaPlayer::displayRect() const {
    return video_ ? video_->geometry() : QRect();
}

void MediaPlayer::play() {
    if (!device_)
        throw Error(QString::fromLatin1(kNotOpen));
    device_->play();
}

QVideoSink* MediaPlayer::videoSink() const {
    return video_ ? video_->videoSink() : nullptr;
}

QVideoWidget* MediaPlayer::makeVideoWidget(QWidget* display) {
    auto* video = new QVideoWidget(display);
    video->setAspectRatioMode(Qt::IgnoreAspectRatio);
    video->setGeometry(display->rect());
    video->hide();
    // The device draws into our own sink, which the widget's sink follows. The display and its
    // video widget may go at any time, even while a clip plays, and the device must not lose
    // its sink then: a player whose sink is destroyed under it can stall.
    QVideoSink* const shown = video->videoSink();
    shown->setVideoFrame(frameSink()->videoFrame());
    connect(frames_, &QVideoSink::videoFrameChanged, shown, &QVideoSink::setVideoFrame);
    return video;
}

QMediaPlayer* MediaPlayer::createDevice() {
    if (!audio_)
        audio_ = new QAudioOutput(this);
    auto* device = new QMediaPlayer(this);
    // With no sound device the media layer drops the sound and the picture plays on.
    device->setAudioOutput(audio_);
    device->setVideoOutput(frameSink());
    connect(device, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    emit notify();
            });
    return device;
}

// Made with the first device: the first multimedia object starts the media layer, which takes a
// noticeable time, and a window that never plays a clip should not wait for it at start.
QVideoSink* MediaPlayer::frameSink() {
    if (!frames_)
        frames_ = new QVideoSink(this);
    return frames_;
}

void MediaPlayer::releaseDevice() {
    QMediaPlayer* const device = std::exchange(device_, nullptr);
    // Later reports of the device, duplicate errors included, must reach no one.
    device->disconnect(this);
    device->stop();
    device->setVideoOutput(nullptr);
    device->setAudioOutput(nullptr);
    // Deleted later: close() may run inside one of the device's own signals.
    device->deleteLater();
}

void MediaPlayer::showVideoWhenOpen() {
    if (video_ && device_)
        video_->show();
}

} // namespace platform
