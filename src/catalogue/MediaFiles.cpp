/*
 * Turns a film title into a media name and a media name into a path in the media folder under the
 * data root. Callers can also refuse names that would leave that folder and number a name that is
 * already taken. mediaNameFromTitle drops characters no file name may hold, folds runs of
 * whitespace into one space, trims spaces and full stops, and cuts the result to kMediaNameWidth.
 */
#include "catalogue/MediaFiles.h"

#include "platform/services/DataRoot.h"

#include <QDir>
#include <QFileInfo>

namespace {

// How far "name (2).ext", "name (3).ext", ... is tried before giving up.
constexpr int kMaxCollisionNumber = 9999;

bool forbiddenInFileName(QChar ch) {
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F ||
           QStringLiteral("/\\:*?\"<>|").contains(ch);
}

QString trimmedOfSpacesAndStops(QString name) {
    const auto trimmable = [](QChar ch) {
        return ch == QLatin1Char(' ') || ch == QLatin1Char('.');
    };
    while (!name.isEmpty() && trimmable(name.back())) {
        name.chop(1);
    }
    while (!name.isEmpty() && trimmable(name.front())) {
        name.remove(0, 1);
    }
    return name;
}

} // namespace

QString mediaFilePath(const QString& mediaName, const QString& extension) {
    // Joined as plain text, like the paths the catalogue has always used: an empty media name
    // names the files ".bmp" and ".avi", which normally do not exist.
    return platform::underDataRoot(QStringLiteral("base/img/") + mediaName + extension);
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link to its target, so a dangling link reads as absent; isSymLink() still
    // counts it as taken.
    return info.exists() || info.isSymLink();
}

QString freeNameLike(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // For "poster.bmp" the stem is "poster" and the suffix ".bmp", giving "poster (2).bmp". For
    // "a.tar.gz" only ".gz" is the suffix, giving "a.tar (2).gz". For "README" the result is
    // "README (2)".
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    for (int number = 2; number <= kMaxCollisionNumber; ++number) {
        const QString candidate = info.dir().filePath(
            QStringLiteral("%1 (%2)%3").arg(stem, QString::number(number), suffix));
        if (!nameTaken(candidate)) {
            return candidate;
        }
    }
    return {};
}

QString mediaNameFromTitle(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar ch : title) {
        if (forbiddenInFileName(ch)) {
            continue;
        }
        if (ch.isSpace()) {
            if (!name.endsWith(QLatin1Char(' '))) {
                name += QLatin1Char(' ');
            }
        } else {
            name += ch;
        }
    }
    name = trimmedOfSpacesAndStops(name);
    // Trimmed a second time because the cut can end on a space or a full stop, for example when
    // the 64th character kept is a space.
    return trimmedOfSpacesAndStops(name.left(kMediaNameWidth));
}
