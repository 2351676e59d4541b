/*
 * Keeps the one list of formats and answers every lookup from it: by name or extension, by a
 * source's contents, by a target's path, and the lists that help shows. Each lookup walks the list
 * in order and takes the first match, so the order decides both recognition and which format wins
 * a shared extension.
 */
#include "formats/Formats.h"

#include "formats/ForeignFiles.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Each of these is defined in the format's own file.
Format csvFormat();
Format tsvFormat();
Format jsonFormat();
Format collectionFormat();
Format gcstarFormat();
Format amcXmlFormat();
Format amcFormat();
Format imdbFormat();
Format letterboxdFormat();
Format siteFormat();

// Built once, on the first call, and kept for the program's life, so the pointers and references
// handed out stay valid.
const std::vector<Format>& formats() {
    // A new format: its own file, and one line here.
    static const std::vector<Format> all = {
        collectionFormat(), gcstarFormat(), amcXmlFormat(), amcFormat(), imdbFormat(),
        letterboxdFormat(), jsonFormat(),   csvFormat(),    tsvFormat(), siteFormat(),
    };
    return all;
}

const Format* formatNamed(const QString& name) {
    // Extensions are held in lower case, so "CSV" and "csv" find the same format.
    const QString lower = name.toLower();
    for (const Format& format : formats()) {
        if (format.name == lower || format.extensions.contains(lower)) {
            return &format;
        }
    }
    return nullptr;
}

namespace {

const Format* formatOfExtension(const QString& path, bool written) {
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const Format& format : formats()) {
        const bool wanted = written ? format.isWritten() : bool(format.reader);
        if (wanted &&
            (written ? format.targetExtensions() : format.extensions).contains(extension)) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace

const Format& formatOfSource(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty head; recognition is still asked with it, and
    // then the foreign-file check, the extension and the CSV fallback follow.
    const QByteArray head =
        file.open(QIODevice::ReadOnly) ? file.read(kRecognitionBytes) : QByteArray();
    for (const Format& format : formats()) {
        if (format.reader && format.recognises && format.recognises(path, head)) {
            return format;
        }
    }
    // Before the extension is trusted: a .csv of another program's XML is that program's file.
    if (const QString kind = unreadFileKind(path, head); !kind.isEmpty()) {
        throw platform::Error(msg::text<msg::Id::CannotImportItIs>(path, kind));
    }
    if (const Format* byExtension = formatOfExtension(path, false)) {
        return *byExtension;
    }
    // This dereferences the lookup, so some format must answer to "csv".
    return *formatNamed(QStringLiteral("csv"));
}

const Format* formatOfTarget(const QString& path) {
    // A trailing slash or native separator names a folder, which the first format that writes a
    // whole folder takes; with none, the extension decides.
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator())) {
        for (const Format& format : formats()) {
            if (format.writesFolder) {
                return &format;
            }
        }
    }
    return formatOfExtension(path, true);
}

QString formatChoices(bool written) {
    QStringList names;
    for (const Format& format : formats()) {
        if (written ? format.isWritten() : bool(format.reader)) {
            names << format.name;
            for (const QString& extension :
                 written ? format.targetExtensions() : format.extensions) {
                // Each entry is listed once across all formats: gcs, whose extension is its own
                // name, appears once.
                if (!names.contains(extension)) {
                    names << extension;
                }
            }
        }
    }
    return names.join(QStringLiteral(", "));
}

QString formatNames(bool written) {
    QStringList names;
    for (const Format& format : formats()) {
        if (written ? format.isWritten() : bool(format.reader)) {
            names << format.name;
        }
    }
    return names.join(QStringLiteral(", "));
}
