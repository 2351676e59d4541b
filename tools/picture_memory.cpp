// Measures what reading a bitmap costs in memory and time when the file is far larger than the
// picture it declares, or declares a picture larger than the reader accepts. Each case runs in a
// child process of its own, so that its peak resident set is its own.
//
//     cinodex_picture_memory [folder for the 2 GiB sparse files]     (default: a temporary one)
//
// scripts/picture-memory.sh builds and runs it.

#include "platform/core/Error.h"
#include "platform/services/Picture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 kSparseFileSize = qint64(2) << 30;

struct Case {
    const char* name;
    int width;
    int height;
};

// The sample catalogue's pictures are 233 x 209 at 24 bits; the others probe the limits.
const Case kCases[] = {
    {"233x209 picture in a 2 GiB file", 233, 209},
    {"8192x8192 picture in a 2 GiB file", 8192, 8192},
    {"16385x16385 declared in a 2 GiB file (refused)", 16385, 16385},
};

// A 24-bit bitmap header for the size given, followed by zeros up to 2 GiB (a sparse file).
bool writeSparseBitmap(const QString& path, int width, int height) {
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(54, header.data() + 10);
    qToLittleEndian<quint32>(40, header.data() + 14);
    qToLittleEndian<qint32>(width, header.data() + 18);
    qToLittleEndian<qint32>(height, header.data() + 22);
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(24, header.data() + 28);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header) == 54 &&
           file.resize(kSparseFileSize);
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The child: reads the file once and prints what it took.
int measure(const QString& path) {
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    try {
        const QImage image = platform::readBitmap(path);
        outcome = QStringLiteral("%1x%2 read").arg(image.width()).arg(image.height());
    } catch (const platform::Error& error) {
        outcome = error.message();
    }
    std::printf("%10.1f ms %10.1f MB %10.1f MB   %s\n",
                static_cast<double>(timer.nsecsElapsed()) / 1e6, before, peakMegabytes(),
                qPrintable(outcome));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--measure")) {
        return measure(args.at(2));
    }
    QTemporaryDir temporary;
    const QString folder = args.size() > 1 ? args.at(1) : temporary.path();
    std::printf("%-50s %13s %13s %13s   %s\n", "case", "time", "peak before", "peak after",
                "outcome");
    for (const Case& c : kCases) {
        const QString path = folder + QStringLiteral("/sparse.bmp");
        if (!writeSparseBitmap(path, c.width, c.height)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%-50s ", c.name);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--measure"), path});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("failed\n");
        }
        QFile::remove(path);
    }
    return 0;
}
