// The plainest list Qt offers, for the screen-reader benchmark to measure beside the program: a
// main window titled like the program's whose only control is a QListWidget of the catalogue's
// titles (one per line of the file CINODEX_BARE_TITLES names), the first one current. Whatever
// time a reader takes to speak a move here is the toolkit's and the reader's, not the program's.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Cinodex"));
    auto* list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Список фильмов"));
    QFile titles(qEnvironmentVariable("CINODEX_BARE_TITLES"));
    if (titles.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : titles.readAll().split('\n')) {
            if (!line.isEmpty()) {
                list->addItem(QString::fromUtf8(line));
            }
        }
    }
    list->setCurrentRow(0);
    window.setCentralWidget(list);
    window.resize(640, 480);
    window.show();
    list->setFocus();
    return QApplication::exec();
}
