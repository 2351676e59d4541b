// GCstar film collections (.gcs): read, not written. The collection is one XML document; each
// film is an <item> whose short fields are attributes (title, director, image...) and whose
// long or repeated fields are child elements (synopsis, comment, and tables such as genre and
// actors, written as <line><col>…</col></line>). Read as a stream within the bounds of
// BoundedXml.h, one item at a time.

#include "films/Film.h"
#include "formats/BoundedXml.h"
#include "formats/ForeignFiles.h"
#include "formats/Formats.h"
#include "formats/StreamedSource.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <new>

namespace {

const QString kFilmsType = QStringLiteral("GCfilms");

// The names the importer reports (and labels under --keep-extra) for GCstar's own field names.
struct Rename {
    const char* gcstar;
    const char* name;
};
constexpr Rename kNames[] = {
    {"time", "running time"},   {"original", "original title"},
    {"actors", "cast"},         {"webPage", "url"},
    {"age", "certification"},   {"format", "medium"},
    {"subt", "subtitles"},      {"audio", "audio tracks"},
    {"serie", "series"},        {"place", "location"},
    {"backpic", "back cover"},  {"ratingpress", "press rating"},
    {"favourite", "favourite"}, {"seen", "seen"},
};

// Fields that are the collector's bookkeeping, not the film's.
const QStringList kBookkeeping = {QStringLiteral("id"), QStringLiteral("added"),
                                  QStringLiteral("lendDate"), QStringLiteral("borrowings")};

QString extraName(const QString& gcstar, const QString& value) {
    if (gcstar == QLatin1String("date")) {
        // GCstar keeps the release date as it was typed: often the year alone.
        return dateExtraName(value);
    }
    for (const Rename& rename : kNames) {
        if (gcstar == QLatin1String(rename.gcstar)) {
            return QString::fromLatin1(rename.name);
        }
    }
    return gcstar;
}

// Values that say "nothing": an unticked box, no rating, no borrower.
bool saysNothing(const QString& name, const QString& value) {
    if (value.isEmpty()) {
        return true;
    }
    static const QStringList flags = {QStringLiteral("seen"), QStringLiteral("favourite"),
                                      QStringLiteral("rating"), QStringLiteral("ratingpress")};
    if (flags.contains(name) && value == QLatin1String("0")) {
        return true;
    }
    return name == QLatin1String("borrower") && value == QLatin1String("none");
}

struct Item {
    SourcePlace place;
    QString title;
    QStringList genres;
    QString synopsis;
    QString comment;
    QString image;
    std::vector<ExtraValue> extras;
    QString problem;
};

class GcstarReader : public BoundedXmlReader {
public:
    using BoundedXmlReader::BoundedXmlReader;

    // Reads up to the first item; throws when the file is no GCstar film collection.
    void start() {
        if (!nextStartElement() || xml_.name() != QLatin1String("collection")) {
            fail(msg::text<msg::Id::NotAGcstarCollection>());
        }
        const QString type = xml_.attributes().value(QLatin1String("type")).toString();
        if (type != kFilmsType) {
            fail(onlyFilmCollections(gcstarCollectionKind(type)));
        }
    }

    bool nextItem(Item& item) {
        while (nextStartElement()) {
            if (xml_.name() != QLatin1String("item")) {
                skipElement(); // <information> and the like
                continue;
            }
            item = Item();
            item.place = SourcePlace{fileName(), xml_.lineNumber(), xml_.columnNumber()};
            readItem(item);
            return true;
        }
        return false;
    }

private:
    void readItem(Item& item) {
        chars_ = 0;
        for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
            const QString name = attribute.name().toString();
            const QString value = attribute.value().trimmed().toString();
            if (name == QLatin1String("title")) {
                item.title = value;
            } else if (name == QLatin1String("image")) {
                item.image = value;
            } else if (name == QLatin1String("genre")) {
                // Collections of early versions keep the genres in one attribute.
                for (const QString& genre : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    keepGenre(item, genre.trimmed());
                }
            } else if (!kBookkeeping.contains(name) && !saysNothing(name, value)) {
                keepExtra(item, name, value);
            }
        }
        while (nextStartElement()) {
            const QString name = xml_.name().toString();
            if (name == QLatin1String("synopsis") || name == QLatin1String("comment")) {
                QString text;
                if (!elementText(&text)) {
                    item.problem = msg::text<msg::Id::ElementLongerThan>(name, kMaxXmlTokenBytes);
                }
                (name == QLatin1String("synopsis") ? item.synopsis : item.comment) = text;
                chars_ += text.size();
            } else if (kBookkeeping.contains(name)) {
                skipElement();
            } else {
                readTable(item, name);
            }
        }
        if (chars_ > kMaxXmlTokenBytes) {
            item.problem = msg::text<msg::Id::ItemTooLong>(kMaxXmlTokenBytes);
            item.genres.clear();
            item.extras.clear();
        }
    }

    // A table field: its lines, each the columns' texts joined ("actor — role"); or, in a
    // collection that keeps a field as an element of its own, that element's text.
    void readTable(Item& item, const QString& name) {
        const bool genres = name == QLatin1String("genre");
        QStringList values;
        QString ownText;
        readContent(ownText, [&] {
            QString lineText;
            QStringList columns;
            readContent(lineText, [&] {
                QString column;
                if (elementText(&column) && !column.trimmed().isEmpty()) {
                    columns << column.trimmed();
                }
            });
            const QString value =
                columns.isEmpty() ? lineText.trimmed() : columns.join(QStringLiteral(" — "));
            if (value.isEmpty()) {
                return;
            }
            genres ? keepGenre(item, value) : keep(values, value);
        });
        if (!ownText.trimmed().isEmpty()) {
            genres ? keepGenre(item, ownText.trimmed()) : keep(values, ownText.trimmed());
        }
        if (!values.isEmpty()) {
            item.extras.push_back(
                {extraName(name, values.constFirst()), values.join(QStringLiteral(", "))});
        }
    }

    void keep(QStringList& values, const QString& value) {
        chars_ += value.size() + 2;
        if (chars_ <= kMaxXmlTokenBytes) {
            values << value;
        }
    }
    void keepGenre(Item& item, const QString& genre) {
        chars_ += genre.size() + 1;
        if (!genre.isEmpty() && chars_ <= kMaxXmlTokenBytes) {
            item.genres << genre;
        }
    }
    void keepExtra(Item& item, const QString& name, const QString& value) {
        chars_ += name.size() + value.size() + 2;
        if (chars_ <= kMaxXmlTokenBytes) {
            item.extras.push_back({extraName(name, value), value});
        }
    }

    std::int64_t chars_ = 0;
};

// A GCstar item as a film: the genres the field holds, every other value reported.
void fillFromItem(Item& item, FilmEntry& entry) {
    entry.place = item.place;
    entry.problem = item.problem;
    Film& film = entry.film;
    film.title = item.title;
    film.description = item.synopsis;
    film.comments = item.comment;
    film.picture = item.image;
    // As many genres as the field holds; the rest are reported like any other field.
    fitGenres(film, std::move(item.genres));
    for (ExtraValue& extra : item.extras) {
        film.extras.push_back(std::move(extra));
    }
}

} // namespace

Format gcstarFormat() {
    Format format;
    format.name = QStringLiteral("gcs");
    format.extensions = {QStringLiteral("gcs")};
    format.recognises = [](const QString& path, const QByteArray& head) {
        const XmlRoot root = xmlRootOfFile(path, head);
        return root.name == QLatin1String("collection") &&
               root.attributes.value(QLatin1String("type")) == kFilmsType;
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return std::make_unique<StreamedFileSource<GcstarReader, Item>>(
            path, name,
            [](XmlPieces pieces, const QString& fileName) {
                return std::make_unique<GcstarReader>(std::move(pieces), fileName);
            },
            &GcstarReader::nextItem, fillFromItem);
    };
    return format;
}
