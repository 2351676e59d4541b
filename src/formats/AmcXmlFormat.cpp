// Ant Movie Catalog's XML export: read, not written. The document is
//   <AntMovieCatalog><Catalog><Properties …/><CustomFieldsProperties>…</CustomFieldsProperties>
//   <Contents><Movie Number="1" OriginalTitle="…" Category="…" Picture="…" …>…</Movie>…
// with every field of a film an attribute of its <Movie>; the fields the collector defined are
// the attributes of its <CustomFields> child (titled in <CustomFieldsProperties>), and the
// trailers and the like its <Extras>. Read as a stream within the bounds of BoundedXml.h, one
// film at a time. The program writes the XML in the machine's code page and declares it, so the
// parser's own decoding of the declared encoding is what reads Windows-1251 or UTF-8.

#include "formats/AntMovieCatalog.h"
#include "formats/BoundedXml.h"
#include "formats/Formats.h"
#include "formats/StreamedSource.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <memory>
#include <new>

namespace {

const QString kRoot = QStringLiteral("AntMovieCatalog");

class AmcXmlReader : public BoundedXmlReader {
public:
    using BoundedXmlReader::BoundedXmlReader;

    // Reads up to the catalogue's first element; throws when the file is no such export.
    void start() {
        if (!nextStartElement() || xml_.name() != kRoot) {
            fail(msg::text<msg::Id::AmcNotXmlExport>());
        }
    }

    bool nextMovie(AmcMovie& movie) {
        for (;;) {
            if (!nextStartElement()) {
                if (depth_ == 0) {
                    return false;
                }
                --depth_; // the end of <Catalog> or <Contents>
                continue;
            }
            const QStringView name = xml_.name();
            if (name == QLatin1String("Catalog") || name == QLatin1String("Contents")) {
                ++depth_;
            } else if (name == QLatin1String("CustomFieldsProperties")) {
                readFieldTitles();
            } else if (name == QLatin1String("Movie")) {
                movie = AmcMovie();
                movie.place = SourcePlace{fileName(), xml_.lineNumber(), xml_.columnNumber()};
                readMovie(movie);
                return true;
            } else {
                skipElement(); // <Properties> and whatever a later version adds
            }
        }
    }

private:
    // The titles the collector gave the fields of its own, by their tags.
    void readFieldTitles() {
        while (nextStartElement()) {
            const QXmlStreamAttributes attributes = xml_.attributes();
            const QString tag = attributes.value(QLatin1String("Tag")).toString();
            const QString title = attributes.value(QLatin1String("Name")).toString().trimmed();
            if (!tag.isEmpty() && !title.isEmpty() && titles_.size() < kMostFieldTitles) {
                titles_.insert(tag, title);
            }
            skipElement();
        }
    }

    void readMovie(AmcMovie& movie) {
        chars_ = 0;
        for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
            take(movie, attribute.name().toString(), attribute.value().toString());
        }
        while (nextStartElement()) {
            const QString name = xml_.name().toString();
            if (name == QLatin1String("CustomFields")) {
                for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
                    const QString tag = attribute.name().toString();
                    keep(movie, titles_.value(tag, tag), attribute.value().toString());
                }
                skipElement();
            } else if (name == QLatin1String("Extras")) {
                readExtras(movie);
            } else {
                // A field written as an element of its own rather than an attribute.
                QString text;
                if (!elementText(&text)) {
                    movie.problem = tooLong(name);
                }
                take(movie, name, text);
            }
        }
        if (chars_ > kMaxXmlTokenBytes) {
            movie.problem = msg::text<msg::Id::AmcFilmFieldsTooLong>(kMaxXmlTokenBytes);
            movie.fields.clear();
        }
    }

    // The extras (trailers, making-of...) by their titles, as one field.
    void readExtras(AmcMovie& movie) {
        QStringList titles;
        while (nextStartElement()) {
            const QString title =
                xml_.attributes().value(QLatin1String("Title")).toString().trimmed();
            chars_ += title.size() + 2;
            if (!title.isEmpty() && chars_ <= kMaxXmlTokenBytes) {
                titles << title;
            }
            skipElement();
        }
        if (!titles.isEmpty()) {
            movie.fields.push_back({QStringLiteral("Extras"), titles.join(QStringLiteral(", "))});
        }
    }

    void take(AmcMovie& movie, const QString& name, const QString& value) {
        chars_ += value.size();
        if (name == QLatin1String("OriginalTitle")) {
            movie.originalTitle = value;
        } else if (name == QLatin1String("TranslatedTitle")) {
            movie.translatedTitle = value;
        } else if (name == QLatin1String("Category")) {
            movie.category = value;
        } else if (name == QLatin1String("Description")) {
            movie.description = value;
        } else if (name == QLatin1String("Comments")) {
            movie.comments = value;
        } else if (name == QLatin1String("Picture")) {
            movie.picture = amcPicturePath(value);
        } else {
            chars_ -= value.size();
            keep(movie, name, value);
        }
    }

    void keep(AmcMovie& movie, const QString& name, const QString& value) {
        chars_ += name.size() + value.size() + 2;
        if (chars_ <= kMaxXmlTokenBytes) {
            movie.fields.push_back({name, value});
        }
    }

    static QString tooLong(const QString& name) {
        return msg::text<msg::Id::AmcFieldTooLong>(name, kMaxXmlTokenBytes);
    }

    // A catalogue defines a few dozen fields of its own; a file that claims more is not one.
    static constexpr qsizetype kMostFieldTitles = 1000;
    int depth_ = 0;
    std::int64_t chars_ = 0;
    QHash<QString, QString> titles_;
};

} // namespace

Format amcXmlFormat() {
    Format format;
    // Known by its contents only: ".xml" is the collection file's.
    format.name = QStringLiteral("amcxml");
    format.recognises = [](const QString& path, const QByteArray& head) {
        return xmlRootOfFile(path, head).name == kRoot;
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return std::make_unique<StreamedFileSource<AmcXmlReader, AmcMovie>>(
            path, name,
            [](XmlPieces pieces, const QString& fileName) {
                return std::make_unique<AmcXmlReader>(std::move(pieces), fileName);
            },
            &AmcXmlReader::nextMovie, fillFromAmcMovie);
    };
    return format;
}
