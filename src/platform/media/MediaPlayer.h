#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;
class QVideoWidget;

namespace platform {

// The hidden media player control of a window. It holds the name of a video file and, while a
// device is open, the media layer's player for that file; the picture goes into a display
// widget of the owner's choosing. It never shows controls of its own.
//
// A device is the media layer's player for one file: open() makes one, close() releases it.
// Failures of open() are thrown as platform::Error with the media layer's text; nothing else
// reports errors, so a clip that opens but fails while playing simply stops.
class MediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Chooses the media backend. Call it at start, before any multimedia object exists; later
    // calls change nothing. The constructor calls it too, in case nothing else did.
    static void prepareBackend();

    void setFileName(const QString& fileName);
    QString fileName() const;

    // Closes any open device, then opens the file. Returns once the file has loaded; throws
    // platform::Error when the media layer cannot open it (or it has not loaded within a few
    // seconds), leaving no device open.
    void open();
    // Stops and releases the device; does nothing when none is open.
    void close();
    bool isOpen() const;

    // The video is shown in a widget placed inside `display`, filling it until a display
    // rectangle says otherwise. Null takes the video out of sight.
    void setDisplay(QWidget* display);
    QWidget* display() const;
    // Where the video goes inside the display, in the display's coordinates; the picture is
    // scaled to fill it, whatever its aspect ratio.
    void setDisplayRect(const QRect& rect);
    QRect displayRect() const;

    // Starts playback and returns at once; it runs while the event loop does. Throws
    // platform::Error when no device is open.
    void play();

    // Where the decoded frames go while a display is set; null without a display.
    QVideoSink* videoSink() const;

signals:
    // Playback has reached the end of the clip. The device stays open with its last picture.
    void notify();

private:
    QMediaPlayer* createDevice();
    QVideoSink* frameSink();
    void releaseDevice();
    QVideoWidget* makeVideoWidget(QWidget* display);
    void showVideoWhenOpen();

    QString fileName_;
    QMediaPlayer* device_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoSink* frames_ = nullptr;
    QPointer<QWidget> display_;
    QPointer<QVideoWidget> video_;
};

} // namespace platform
