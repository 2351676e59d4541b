/*
 * Resolves media names into paths inside the media folder and holds the file-name rules used by
 * editing and import. These rules check plain names, make a media name from a title, find a free
 * numbered name beside a taken one, and recognise AVI clips by their header. mediaPlaceIn does the
 * path check, and mediaFilePath applies it to the program's own media folder. freeNameLike builds
 * candidates with numberedMediaName and asks platform::nameTaken about each one.
 */
#include "films/MediaFiles.h"

#include "films/CatalogueLayout.h"
#include "platform/core/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// How far "name (2).ext", "name (3).ext", ... is tried before giving up.
constexpr int kMaxCollisionNumber = 9999;

// Printable characters refused in file names; control characters are tested separately by
// isControl.
const QString kForbiddenPrintable = QStringLiteral("/\\:*?\"<>|");

// For example, " .Film. " becomes "Film". A name made only of spaces and full stops becomes empty.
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

bool isControl(QChar ch) {
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

// Whether the path, with its "." and ".." resolved as text, still lies in the folder.
bool staysInside(const QString& folder, const QString& path) {
    // The trailing '/' stops a sibling such as "img2" from passing as inside "img". A path equal
    // to the folder itself does not pass either.
    const QString cleanFolder = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(cleanFolder);
}

} // namespace

namespace films {

QString MediaPlace::pictureName() const {
    return name + kPictureExtension;
}

QString MediaPlace::clipName() const {
    return name + kVideoExtension;
}

MediaPlace mediaPlaceIn(const QString& mediaFolder, const QString& mediaName) {
    QString name = mediaName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A second character of ':' means a drive path such as "C:x", which is refused like an
    // absolute path.
    const bool drive = name.size() >= 2 && name.at(1) == QLatin1Char(':');
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('/')) || drive) {
        return {};
    }
    // Joined as plain text and resolved as text, so that ".." cannot climb out through a link.
    const QString folder = QDir::cleanPath(mediaFolder);
    // For example, with folder "/d/img", "a/../../x" cleans to "/d/x" and is refused, while
    // "sub/film" gives "/d/img/sub/film" with the name "sub/film".
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (!staysInside(folder, joined)) {
        return {};
    }
    MediaPlace place;
    place.name = joined.mid(folder.size() + 1);
    place.picture = joined + kPictureExtension;
    place.clip = joined + kVideoExtension;
    return place;
}

} // namespace films

QString mediaFilePath(const QString& mediaName, const QString& extension) {
    const films::MediaPlace place = films::mediaPlaceIn(films::mediaFolder(), mediaName);
    if (!place.valid()) {
        return {};
    }
    // Clip and picture paths are already built; any other extension is joined to the cleaned name.
    return extension == films::kVideoExtension ? place.clip
           : extension == films::kPictureExtension
               ? place.picture
               : films::mediaFolder() + QLatin1Char('/') + place.name + extension;
}

bool isForbiddenInFileName(QChar ch) {
    return isControl(ch) || kForbiddenPrintable.contains(ch);
}

// Unlike isForbiddenInFileName, this list leaves out '"' and holds codes 1..0x1F and 0x7F, but not
// code 0.
QString forbiddenInSuggestedFileName() {
    QString characters = kForbiddenPrintable;
    characters.remove(QLatin1Char('"'));
    for (char16_t code = 1; code < 0x20; ++code) {
        characters += QChar(code);
    }
    characters += QChar(0x7F);
    return characters;
}

// Only empty names, "." and "..", and separators are refused; other forbidden characters pass this
// check.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString numberedMediaName(const QString& base, int number, int width) {
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // The base is cut so that base plus suffix fit in `width`. For example, with width 64 the
    // suffix " (2)" leaves 60 characters, and the cut is then trimmed so no space comes before the
    // parenthesis.
    return base.left(width - suffix.size()).trimmed() + suffix;
}

QString freeNameLike(const QString& path) {
    const QFileInfo info(path);
    // "photo.bmp" gives stem "photo", suffix ".bmp" and first candidate "photo (2).bmp". A name
    // without a suffix is numbered whole.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // Returns empty when every number from 2 to 9999 is taken.
    for (int number = 2; number <= kMaxCollisionNumber; ++number) {
        const QString candidate = info.dir().filePath(numberedMediaName(stem, number) + suffix);
        if (!platform::nameTaken(candidate)) {
            return candidate;
        }
    }
    return {};
}

QString mediaNameFromTitle(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar ch : title) {
        if (isForbiddenInFileName(ch)) {
            continue;
        }
        // A run of whitespace of any kind collapses to one space.
        if (ch.isSpace()) {
            if (!name.endsWith(QLatin1Char(' '))) {
                name += QLatin1Char(' ');
            }
        } else {
            name += ch;
        }
    }
    name = trimmedOfSpacesAndStops(name);
    // Trimmed both before and after the cut to kMediaNameWidth, because the cut can leave a space
    // or a full stop at the end.
    return trimmedOfSpacesAndStops(name.left(kMediaNameWidth));
}

bool isAviClip(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A RIFF header: bytes 0-3 are "RIFF", bytes 4-7 a size, and bytes 8-11 the form type, which
    // must be "AVI ". Files shorter than 12 bytes are refused.
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ";
}
