#include "platform/media/MediaPlayer.h"
#include "startup/Project1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    platform::MediaPlayer::prepareBackend();
    QApplication application(argc, argv);
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/cinodex-%1.png").arg(size));
    }
    QApplication::setWindowIcon(icon);
    return Project1::Run();
}
