#include "films/CatalogueLayout.h"
#include "platform/core/Memory.h"
#include "platform/media/MediaPlayer.h"
#include "platform/services/ErrorBox.h"
#include "startup/Project1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    platform::giveLargeBlocksBack();
    platform::MediaPlayer::prepareBackend();
    QApplication application(argc, argv);
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/cinodex-%1.png").arg(size));
    }
    QApplication::setWindowIcon(icon);
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.cinodex.Cinodex"));
    // Every window resolves its files under the data root, so it is fixed before any exists. A
    // failed first-start copy is shown here; the program still starts and the catalogue's own
    // error names the missing file.
    platform::guarded([] { films::chooseDataRoot(); });
    return Project1::Run();
}
