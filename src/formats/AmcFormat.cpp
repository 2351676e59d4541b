// Ant Movie Catalog's own catalogue (.amc), versions 3.5 and 4.0-4.2: read, not written. The
// file is the program's records one after another, with no index:
//   - a 65-byte signature, " AMC_4.2 Ant Movie Catalog 4.2.x ... ", that names the version;
//   - the owner's name, site, mail and a description (texts);
//   - from 4.0, the fields the collector defined (tag, title, type and their settings);
//   - the films to the end of the file: numbers (little-endian 32-bit), ticks (one byte) and
//     texts (a 32-bit length, then that many bytes), then the picture (its file name, or only
//     its extension when the picture's bytes follow inside the catalogue), then a text for
//     each field the collector defined, then (4.2) the film's extras.
// Texts are in the writer's code page: Windows-1251 in 3.5; in 4.x UTF-8 where a text is valid
// UTF-8 (or starts with its byte order mark), else Windows-1251.
// Every length is checked against what remains of the file before anything is read, so a
// damaged file is refused at the byte where it goes wrong, and memory stays within one text or
// one piece of a picture.

#include "formats/AntMovieCatalog.h"
#include "formats/Collection.h"
#include "formats/Formats.h"
#include "formats/StreamedSource.h"
#include "formats/TextEncoding.h"
#include "messages/Catalogue.h"
#include "platform/core/Codepage.h"
#include "platform/core/Error.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr qint64 kSignatureSize = 65;
constexpr qint64 kPieceSize = 64 * 1024;
// No text of a catalogue comes near this; a length beyond it is damage, not a film.
constexpr qint64 kMaxTextBytes = std::int64_t{8} << 20;
// A catalogue defines a few dozen fields of its own, a list field a few hundred values.
constexpr qint32 kMostCustomFields = 1000;
constexpr qint32 kMostListValues = 100000;

enum class Version { V35, V40, V41, V42 };

struct VersionName {
    const char* signature; // the signature's first bytes
    Version version;
};
constexpr VersionName kVersions[] = {
    {" AMC_3.5 ", Version::V35},
    {" AMC_4.0 ", Version::V40},
    {" AMC_4.1 ", Version::V41},
    {" AMC_4.2 ", Version::V42},
};

bool isSignature(const QByteArray& head) {
    return head.startsWith(" AMC_") && head.left(kSignatureSize).contains("Ant Movie Catalog");
}

// The parts of the file, for the message that says where it is damaged.
enum class Part { Signature, Number, Tick, Text, Picture };

QString partName(Part part) {
    switch (part) {
    case Part::Signature:
        return msg::text<msg::Id::AmcPartSignature>();
    case Part::Number:
        return msg::text<msg::Id::AmcPartNumber>();
    case Part::Tick:
        return msg::text<msg::Id::AmcPartTick>();
    case Part::Text:
        return msg::text<msg::Id::AmcPartText>();
    case Part::Picture:
        return msg::text<msg::Id::AmcPartPicture>();
    }
    return {};
}

// The catalogue's bytes, read forwards through a buffer; every read is checked against what
// remains of the file.
class AmcBytes {
public:
    AmcBytes(QFile& file, QString name) : file_(file), name_(std::move(name)) {}

    // Once the file is open.
    void start() { size_ = file_.size(); }
    qint64 offset() const { return offset_; }
    qint64 size() const { return size_; }
    bool atEnd() const { return offset_ >= size_; }

    [[noreturn]] void fail(qint64 at, const QString& why) const {
        throw platform::Error(msg::text<msg::Id::AmcDamagedAt>(name_, at, why));
    }

    QByteArray take(qint64 count, Part part) {
        checkRemains(offset_, count, part);
        QByteArray bytes;
        bytes.reserve(count);
        pass(count, [&](const char* data, qsizetype size) { bytes.append(data, size); });
        return bytes;
    }

    qint32 int32(Part part = Part::Number) {
        const QByteArray bytes = take(4, part);
        const auto byte = [&](int i) {
            return static_cast<quint32>(static_cast<quint8>(bytes[i]));
        };
        return static_cast<qint32>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }

    bool boolean() { return take(1, Part::Tick).at(0) != 0; }

    // A length that precedes what it counts: checked before anything is read.
    qint64 length(Part part, qint64 most) {
        const qint64 at = offset_;
        const qint64 count = int32();
        if (count < 0) {
            fail(at, msg::text<msg::Id::AmcNegativeLength>(partName(part), count));
        }
        checkRemains(at, count, part);
        if (count > most) {
            fail(at, msg::text<msg::Id::AmcLongerThanCatalogues>(partName(part), count));
        }
        return count;
    }

    // Hands `count` bytes to `sink` a piece at a time (a picture), or passes over them.
    void pass(qint64 count, const std::function<void(const char*, qsizetype)>& sink) {
        checkRemains(offset_, count, Part::Picture);
        while (count > 0) {
            fill();
            const qsizetype part = std::min<qint64>(count, buffer_.size() - used_);
            if (sink) {
                sink(buffer_.constData() + used_, part);
            }
            used_ += part;
            offset_ += part;
            count -= part;
        }
    }

private:
    void checkRemains(qint64 at, qint64 count, Part part) const {
        if (count > size_ - offset_) {
            fail(at, msg::text<msg::Id::AmcLongerThanRest>(partName(part), count, size_ - offset_));
        }
    }

    void fill() {
        if (used_ < buffer_.size()) {
            return;
        }
        buffer_ = file_.read(kPieceSize);
        used_ = 0;
        if (buffer_.isEmpty()) {
            // The size was known: a file that ends sooner was cut while it was read.
            throw platform::Error(msg::text<msg::Id::CannotRead>(name_, file_.errorString()));
        }
    }

    QFile& file_;
    QString name_;
    qint64 size_ = 0;
    qint64 offset_ = 0;
    QByteArray buffer_;
    qsizetype used_ = 0;
};

// A number the program keeps ten times over (a rating of 8.6 is 86).
QString tenths(qint32 value) {
    if (value < 0) {
        return {};
    }
    return value % 10 == 0 ? QString::number(value / 10)
                           : QStringLiteral("%1.%2").arg(value / 10).arg(value % 10);
}

// A day as the program counts them, from 30 December 1899.
QString day(qint32 value) {
    if (value <= 0) {
        return {};
    }
    return QDate(1899, 12, 30).addDays(value).toString(Qt::ISODate);
}

struct CustomField {
    QString tag;
    QString title;
};

class AmcSource : public FilmSource {
public:
    AmcSource(const QString& path, const QString& name)
        : file_(path), name_(name), bytes_(file_, name) {
        guardMemory(name_, [&] {
            if (!file_.open(QIODevice::ReadOnly)) {
                throw platform::Error(msg::text<msg::Id::CannotRead>(name, file_.errorString()));
            }
            bytes_.start();
            readHeader();
        });
    }

    bool next(FilmEntry& entry) override {
        if (bytes_.atEnd()) {
            return false;
        }
        guardMemory(name_, [&] {
            AmcMovie movie;
            QString pictureProblem;
            textBytes_ = 0;
            readMovie(movie, pictureProblem);
            if (textBytes_ > kMaxTextBytes) {
                movie.problem = msg::text<msg::Id::AmcFilmTextsTooLong>(kMaxTextBytes);
                movie.fields.clear();
            }
            entry = FilmEntry();
            fillFromAmcMovie(movie, entry);
            entry.mediaProblem = pictureProblem;
        });
        return true;
    }
    std::int64_t done() const override { return bytes_.offset(); }
    std::int64_t total() const override { return bytes_.size(); }

private:
    QString text() {
        const qint64 size = bytes_.length(Part::Text, kMaxTextBytes);
        // One film's texts together stay within one text's bound, so that a film of many
        // long texts does not hold them all: those beyond it are passed over, the film refused.
        textBytes_ += size;
        if (textBytes_ > kMaxTextBytes) {
            bytes_.pass(size, nullptr);
            return {};
        }
        const QByteArray raw = bytes_.take(size, Part::Text);
        if (version_ != Version::V35) {
            if (raw.startsWith("\xEF\xBB\xBF")) {
                return QString::fromUtf8(raw.mid(3));
            }
            if (firstInvalidUtf8(raw) < 0) {
                return QString::fromUtf8(raw);
            }
        }
        if (const std::optional<QString> decoded = platform::fromWindows1251(raw)) {
            return *decoded;
        }
        // The one byte Windows-1251 leaves unassigned.
        QByteArray readable = raw;
        readable.replace('\x98', '?');
        return platform::fromWindows1251(readable).value_or(QString());
    }
    qint32 number() { return bytes_.int32(); }

    void readHeader() {
        const QByteArray signature = bytes_.take(kSignatureSize, Part::Signature);
        if (!isSignature(signature)) {
            bytes_.fail(0, msg::text<msg::Id::AmcNotCatalogue>());
        }
        const auto known =
            std::find_if(std::begin(kVersions), std::end(kVersions), [&](const VersionName& name) {
                return signature.startsWith(name.signature);
            });
        if (known == std::end(kVersions)) {
            const QString version = QString::fromLatin1(signature.mid(5, 3));
            bytes_.fail(0, msg::text<msg::Id::AmcVersionNotRead>(version));
        }
        version_ = known->version;
        for (int owner = 0; owner < 4; ++owner) {
            text(); // the owner's name, site and mail, the catalogue's description
        }
        if (version_ != Version::V35) {
            readCustomFieldDefinitions();
        }
    }

    // The fields the collector defined: their tags and titles are kept, their settings passed.
    void readCustomFieldDefinitions() {
        text();
        text();
        const qint64 at = bytes_.offset();
        const qint32 count = number();
        if (count < 0 || count > kMostCustomFields) {
            bytes_.fail(at, msg::text<msg::Id::AmcCustomFieldCount>(count));
        }
        const bool v41 = version_ >= Version::V41;
        for (qint32 i = 0; i < count; ++i) {
            CustomField field;
            field.tag = text();
            field.title = text();
            if (v41) {
                text();
            }
            const QString type = text();
            text();
            if (v41) {
                text();
            }
            bytes_.boolean();
            if (v41) {
                number();
                bytes_.boolean();
                bytes_.boolean();
            }
            bytes_.boolean();
            text();
            if (type == QLatin1String("ftList")) {
                readListValues(v41);
            }
            customFields_.push_back(field);
        }
    }

    void readListValues(bool v41) {
        const qint64 at = bytes_.offset();
        const qint32 values = number();
        if (values < 0 || values > kMostListValues) {
            bytes_.fail(at, msg::text<msg::Id::AmcListValueCount>(values));
        }
        for (qint32 i = 0; i < values; ++i) {
            text();
        }
        if (v41) {
            bytes_.take(4, Part::Tick);
        }
    }

    void readMovie(AmcMovie& movie, QString& pictureProblem) {
        const qint64 start = bytes_.offset();
        movie.place = SourcePlace{msg::text<msg::Id::AmcPlace>(name_, start)};
        const bool v41 = version_ >= Version::V41;
        const bool v42 = version_ >= Version::V42;
        auto field = [&](const char* name, const QString& value) {
            movie.fields.push_back({QString::fromLatin1(name), value});
        };
        field("Number", QString::number(number()));
        number();
        if (v42) {
            field("DateWatched", day(number()));
            field("UserRating", tenths(number()));
        }
        field("Rating", tenths(number()));
        for (const char* name : {"Year", "Length", "VideoBitrate", "AudioBitrate", "Disks"}) {
            field(name, QString::number(number()));
        }
        if (v41) {
            number();
        }
        bytes_.boolean();
        field("Media", text());
        field("MediaType", text());
        field("Source", text());
        field("Borrower", text());
        movie.originalTitle = text();
        movie.translatedTitle = text();
        field("Director", text());
        field("Producer", text());
        if (v42) {
            field("Writer", text());
            field("Composer", text());
        }
        field("Country", text());
        movie.category = text();
        if (v42) {
            field("Certification", text());
        }
        field("Actors", text());
        field("URL", text());
        movie.description = text();
        movie.comments = text();
        if (v42) {
            field("FilePath", text());
        }
        for (const char* name : {"VideoFormat", "AudioFormat", "Resolution", "Framerate",
                                 "Languages", "Subtitles", "Size"}) {
            field(name, text());
        }
        readPicture(movie, pictureProblem);
        for (const CustomField& custom : customFields_) {
            const QString value = text();
            movie.fields.push_back({custom.title.isEmpty() ? custom.tag : custom.title, value});
        }
        if (v42) {
            readExtras(movie);
        }
    }

    // The picture: a file named beside the catalogue, or its bytes inside it (the name then
    // only its extension), unpacked into a folder of this source's own.
    void readPicture(AmcMovie& movie, QString& problem) {
        const QString name = text();
        const qint64 size = bytes_.length(Part::Picture, bytes_.size());
        if (size == 0) {
            movie.picture = amcPicturePath(name);
            return;
        }
        if (size > kMaxCoverBytes) {
            bytes_.pass(size, nullptr);
            problem = msg::text<msg::Id::AmcPictureTooLarge>(kMaxCoverBytes);
            return;
        }
        movie.picture = unpack(name, size);
    }

    QString unpack(const QString& name, qint64 size) {
        if (!folder_) {
            folder_ = std::make_unique<QTemporaryDir>();
        }
        if (!folder_->isValid()) {
            throw platform::Error(
                msg::text<msg::Id::CannotMakeTemporaryFolder>(folder_->errorString()));
        }
        static const QRegularExpression extension(QStringLiteral("^\\.[A-Za-z0-9]{1,5}$"));
        const QString suffix =
            extension.match(name.trimmed()).hasMatch() ? name.trimmed() : QStringLiteral(".img");
        QFile file(folder_->filePath(QString::number(++unpacked_) + suffix));
        if (!file.open(QIODevice::WriteOnly)) {
            throw platform::Error(
                msg::text<msg::Id::CannotWritePath>(file.fileName(), file.errorString()));
        }
        bool written = true;
        bytes_.pass(size, [&](const char* data, qsizetype count) {
            written = written && file.write(data, count) == count;
        });
        if (!written || !file.flush()) {
            throw platform::Error(
                msg::text<msg::Id::CannotWritePath>(file.fileName(), file.errorString()));
        }
        return file.fileName();
    }

    // Trailers, making-of and the like: named by their titles, their pictures passed over.
    void readExtras(AmcMovie& movie) {
        const qint64 at = bytes_.offset();
        const qint32 count = number();
        // Each extra takes at least 37 bytes: a tick, seven texts' lengths and a picture's.
        if (count < 0 || count > (bytes_.size() - bytes_.offset()) / 37) {
            bytes_.fail(at, msg::text<msg::Id::AmcExtrasCount>(count));
        }
        QStringList titles;
        for (qint32 i = 0; i < count; ++i) {
            bytes_.boolean();
            text();
            const QString title = text().trimmed();
            for (int other = 0; other < 6; ++other) {
                text(); // category, link, description, comments, author, picture name
            }
            bytes_.pass(bytes_.length(Part::Picture, bytes_.size()), nullptr);
            if (!title.isEmpty() && titles.size() < kMostCustomFields) {
                titles << title;
            }
        }
        if (!titles.isEmpty()) {
            movie.fields.push_back({QStringLiteral("Extras"), titles.join(QStringLiteral(", "))});
        }
    }

    QFile file_;
    QString name_;
    AmcBytes bytes_;
    Version version_ = Version::V35;
    qint64 textBytes_ = 0; // of the film being read
    std::vector<CustomField> customFields_;
    std::unique_ptr<QTemporaryDir> folder_;
    int unpacked_ = 0;
};

} // namespace

Format amcFormat() {
    Format format;
    format.name = QStringLiteral("amc");
    format.extensions = {QStringLiteral("amc")};
    format.recognises = [](const QString&, const QByteArray& head) { return isSignature(head); };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return std::make_unique<AmcSource>(path, name);
    };
    return format;
}
