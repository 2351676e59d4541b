#pragma once

#include "formats/Film.h"
#include "formats/ZipWriter.h"

#include <QIODevice>
#include <QSet>
#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <vector>

// Writes a zipped video collection (.tc), the form the collection reader (Collection.h) and the
// collection manager it comes from both open: "tellico.xml" in the zip, a collection of type 3
// with the manager's default fields, one entry per film - title, genres, plot, cover - and each
// cover as a PNG picture under "images/", named by its id (the MD5 of the PNG bytes and the
// extension, so that a picture two films share is stored once).
//
// The catalogue's genre ("Драма; Фантастика") becomes the entry's genres, split at "; " exactly
// as the collection import joins them, so an export read back gives the same text; a genre whose
// pieces would not come back as they are (empty, or with spaces around) stays one genre. Spaces
// around the whole genre are not kept: readers of the file trim each genre they read. A
// description is the plot as it is, line breaks included (a carriage return as a character
// reference, which XML would otherwise turn into a line feed).
//
// Memory stays flat: the XML is deflated into a temporary file while the covers go straight into
// the zip, one at a time, and the XML entry is copied in at the end. The output need not seek
// (standard output works). Throws platform::Error when a value holds a character XML cannot
// carry, a picture cannot be decoded, or a write fails.
class CollectionWriter : public FilmWriter {
public:
    // Relative picture paths are taken from `picturesFolder` (the export's own folder).
    CollectionWriter(QIODevice& output, QString picturesFolder);
    ~CollectionWriter() override;

    void begin() override;
    void write(const QByteArrayList& utf8Values) override;
    void end() override;

private:
    struct ImageInfo {
        QString id;
        int width = 0;
        int height = 0;
    };

    void putXml(QByteArrayView bytes);
    QString addCover(const QString& path, const QString& title);

    QIODevice& output_;
    QString picturesFolder_;
    QTemporaryFile xmlSpool_;
    std::unique_ptr<DeflateSpool> deflater_;
    std::unique_ptr<ZipWriter> zip_;
    std::vector<ImageInfo> images_;
    QSet<QString> imageIds_;
    qint64 nextId_ = 1;
    QByteArray entry_;
};

// The catalogue's genre as the collection's genres: "a; b" → {"a", "b"} (see above).
QStringList collectionGenres(const QString& genre);

// A UTF-8 value as XML character data (attribute-safe too); throws platform::Error naming
// `what` when it holds a character XML 1.0 cannot carry (a control character, U+FFFE, U+FFFF).
QByteArray xmlText(const QByteArray& utf8, const QString& what);
