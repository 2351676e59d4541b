/*
 * Builds a zipped video collection from rows of UTF-8 values. begin() opens a temporary spool,
 * wraps it in a DeflateSpool, starts a ZipWriter on the output and writes the XML header. Each
 * write() turns one row into an entry element, escaping its texts with xmlText and storing its
 * cover in the zip at once through addCover. end() appends the image list and closing tags,
 * finishes the deflated XML and copies it into the zip as its last entry. The calls must come in
 * that order, since write() and end() use deflater_ and zip_, which only begin() creates.
 */
#include "formats/CollectionWriter.h"

#include "formats/Columns.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"
#include "platform/picture/PictureImport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QImageWriter>

namespace {

// As the collection import joins several genres (Collection.cpp).
const QString kGenreSeparator = QStringLiteral("; ");
// Prefix of each cover's path inside the zip; the id written in an entry's cover and in the image
// list is the file name alone.
const QString kImagesFolder = QStringLiteral("images/");
const QString kXmlName = QStringLiteral("tellico.xml");
// The manager's collection types: 3 is a video collection.
constexpr char kVideoCollectionType[] = "3";

// The fixed opening of the document: prolog, document type, root element and a collection element
// of the video type whose field list names only the default set.
QByteArray header() {
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE tellico PUBLIC \"-//Robby Stephenson/DTD Tellico V11.0//EN\" "
               "\"http://periapsis.org/tellico/dtd/v11/tellico.dtd\">\n"
               "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
               " <collection title=\"Cinodex\" type=\"") +
           kVideoCollectionType +
           QByteArrayLiteral("\">\n"
                             "  <fields>\n"
                             "   <field name=\"_default\"/>\n"
                             "  </fields>\n");
}

// Used only to name the film in error messages; a short row, or a position of -1, gives an empty
// title because QList::value returns an empty array out of range.
QString titleOf(const QByteArrayList& values) {
    return QString::fromUtf8(values.value(exportedPosition(Role::Title)));
}

} // namespace

QStringList collectionGenres(const QString& genre) {
    // A blank genre gives no genres, so write() leaves out the genres element altogether.
    if (genre.trimmed().isEmpty()) {
        return {};
    }
    const QStringList pieces = genre.split(kGenreSeparator);
    for (const QString& piece : pieces) {
        // Example: "Drama;  Sci-Fi" (two spaces) splits into "Drama" and " Sci-Fi", whose leading
        // space makes the whole trimmed string one genre.
        if (piece.isEmpty() || piece.trimmed() != piece) {
            return {genre.trimmed()};
        }
    }
    return pieces;
}

namespace {

// Writes the code point as U+ and at least four upper-case hex digits: code 7 gives "U+0007",
// 0xFFFE gives "U+FFFE".
[[noreturn]] void refuseCharacter(const QString& what, int code) {
    const QString name = QStringLiteral("U+") +
                         QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    throw platform::Error(msg::text<msg::Id::CollectionRefusedCharacter>(what, name));
}

} // namespace

QByteArray xmlText(const QByteArray& utf8, const QString& what) {
    QByteArray out;
    // Room for one eighth more than the input to hold the escapes; a longer result simply grows
    // the array.
    out.reserve(utf8.size() + utf8.size() / 8);
    // Works byte by byte on UTF-8: every byte of a multi-byte sequence is 0x80 or above, so it
    // never matches the ASCII cases and is copied unchanged.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char ch = utf8.at(i);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            // Bytes below 0x20 other than line feed and tab are refused. The unsigned comparison
            // leaves the UTF-8 bytes from 0x80 up alone.
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t') {
                refuseCharacter(what, ch);
            }
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no characters to XML either.
            if (ch == '\xEF' && utf8.mid(i + 1, 1) == "\xBF" &&
                (utf8.mid(i + 2, 1) == "\xBE" || utf8.mid(i + 2, 1) == "\xBF")) {
                // mid() returns an empty array past the end, so a sequence cut off at the end of
                // the value never matches; here i + 2 is known to exist.
                refuseCharacter(what, utf8.at(i + 2) == '\xBE' ? 0xFFFE : 0xFFFF);
            }
            out += ch;
        }
    }
    return out;
}

// QTemporaryFile replaces the X's of the template with a unique suffix in the system temporary
// folder and removes the file when the writer is destroyed.
CollectionWriter::CollectionWriter(QIODevice& output, QString picturesFolder)
    : output_(output), picturesFolder_(std::move(picturesFolder)),
      xmlSpool_(QDir(QDir::tempPath()).filePath(QStringLiteral("cinodex-collection-XXXXXX"))) {}

CollectionWriter::~CollectionWriter() = default;

// All XML goes through the deflater into the spool, never straight to the output, so begin() must
// have run first.
void CollectionWriter::putXml(QByteArrayView bytes) {
    deflater_->write(bytes);
}

void CollectionWriter::begin() {
    if (!xmlSpool_.open()) {
        throw platform::Error(msg::text<msg::Id::CannotMakeTemporaryFile>(
            QDir::toNativeSeparators(QDir::tempPath()), xmlSpool_.errorString()));
    }
    // The zip writer owns the output while the XML collects in the spool, so covers added during
    // write() land in the zip ahead of the XML entry.
    deflater_ = std::make_unique<DeflateSpool>(xmlSpool_);
    zip_ = std::make_unique<ZipWriter>(output_);
    putXml(header());
}

QString CollectionWriter::addCover(const QString& path, const QString& title) {
    // Relative paths resolve against the pictures folder; absoluteFilePath keeps an absolute path
    // as it is.
    const QString file = QDir(picturesFolder_).absoluteFilePath(path);
    QImage picture;
    try {
        // Any error from decoding or onWhite is rethrown with the film's title and the file's
        // native path, so the report says which cover failed.
        picture = platform::onWhite(platform::decodePicture(file));
    } catch (const platform::Error& error) {
        throw platform::Error(msg::text<msg::Id::CollectionPictureUnreadable>(
            title, QDir::toNativeSeparators(file), error.message()));
    }
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into memory first so that its bytes can be hashed before anything is
    // written.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "png");
    if (!encoder.write(picture)) {
        throw platform::Error(QStringLiteral("PNG: %1").arg(encoder.errorString()));
    }
    // The id is the 32-digit hex MD5 of the PNG plus ".png", so identical encoded pictures from
    // different source files get one id.
    const QString id =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // Only the first use of an id is stored and listed; later films just refer to it, so images_
    // holds each id once, in first-seen order.
    if (!imageIds_.contains(id)) {
        // PNG is compressed already: stored, not deflated again.
        zip_->add(kImagesFolder + id, png, ZipWriter::Method::Stored);
        imageIds_.insert(id);
        images_.push_back({id, picture.width(), picture.height()});
    }
    return id;
}

// Values come in exportedRoles() order; value() maps a role to its position and yields an empty
// array for a role that is not exported or a short row.
void CollectionWriter::write(const QByteArrayList& utf8Values) {
    const auto value = [&](Role role) { return utf8Values.value(exportedPosition(role)); };
    const QString title = titleOf(utf8Values);
    // Each text names the film and the role, so a refused character is reported with both.
    const auto text = [&](Role role) {
        return xmlText(value(role), QStringLiteral("\"%1\": %2").arg(title, roleName(role)));
    };
    // Entry ids count up from 1 for each writer, in write order; entry_ is rebuilt from scratch
    // for each film.
    entry_ = QByteArrayLiteral("  <entry id=\"") + QByteArray::number(nextId_++) +
             QByteArrayLiteral("\">\n   <title>") + text(Role::Title) +
             QByteArrayLiteral("</title>\n");
    const QStringList genres = collectionGenres(QString::fromUtf8(value(Role::Genre)));
    if (!genres.isEmpty()) {
        entry_ += "   <genres>\n";
        for (const QString& genre : genres) {
            entry_ += "    <genre>" +
                      xmlText(genre.toUtf8(),
                              QStringLiteral("\"%1\": %2").arg(title, roleName(Role::Genre))) +
                      "</genre>\n";
        }
        entry_ += "   </genres>\n";
    }
    // An empty description leaves out the plot element, while the title element is written even
    // when empty.
    if (!value(Role::Description).isEmpty()) {
        entry_ += "   <plot>" + text(Role::Description) + "</plot>\n";
    }
    // The cover goes into the zip before the entry's XML is put, so a picture error throws before
    // the entry reaches the spool.
    if (const QByteArray picture = value(Role::Picture); !picture.isEmpty()) {
        const QString id = addCover(QString::fromUtf8(picture), title);
        entry_ += "   <cover>" + id.toUtf8() + "</cover>\n";
    }
    entry_ += "  </entry>\n";
    putXml(entry_);
}

void CollectionWriter::end() {
    // The image list follows every entry and gives each stored cover's pixel size.
    if (!images_.empty()) {
        putXml("  <images>\n");
        for (const ImageInfo& image : images_) {
            putXml("   <image format=\"PNG\" id=\"" + image.id.toUtf8() + "\" width=\"" +
                   QByteArray::number(image.width) + "\" height=\"" +
                   QByteArray::number(image.height) + "\"/>\n");
        }
        putXml("  </images>\n");
    }
    putXml(" </collection>\n</tellico>\n");
    // Finishing the deflater completes the compressed data in the spool, which is then flushed and
    // rewound to its start before addPrepared is given it.
    const ZipWriter::Prepared xml = deflater_->finish();
    if (!xmlSpool_.flush() || !xmlSpool_.seek(0)) {
        throw platform::Error(xmlSpool_.errorString());
    }
    zip_->addPrepared(kXmlName, xml, xmlSpool_);
    zip_->finish();
}
