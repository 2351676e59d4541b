/*
 * Reads a collection's XML as a stream, in a fixed order of calls. start() checks the root and
 * moves inside the collection element, refusing any type but video. nextEntry() is then called
 * until it returns false, collecting field titles along the way, and readInlinePictures() reads on
 * through the images element. inCollection_ is their shared state: start() sets it, and
 * nextEntry() and readInlinePictures() clear it at their end, after which both return at once.
 * Each entry's genres and extra values draw on one character budget, entryChars_, which is reset
 * for each entry.
 */
#include "formats/CollectionXml.h"

#include "formats/ForeignFiles.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <algorithm>

namespace {

const QString kRootElement = QStringLiteral("tellico");
// Compared as the attribute's text, so " 3" or "03" does not count as a video collection.
const QString kVideoCollectionType = QStringLiteral("3");
// Elements the collector keeps for its own bookkeeping, not the film's.
const QStringList kBookkeeping = {QStringLiteral("id"), QStringLiteral("cdate"),
                                  QStringLiteral("mdate")};

} // namespace

CollectionXmlReader::CollectionXmlReader(XmlPieces pieces, QString fileName)
    : BoundedXmlReader(std::move(pieces), std::move(fileName)) {}

// Consumes everything up to and including the first start tag, which is why start() and
// startsWithCollectionRoot() call it before anything else.
bool CollectionXmlReader::atCollectionRoot() {
    return nextStartElement() && xml_.name() == kRootElement;
}

void CollectionXmlReader::start() {
    if (!atCollectionRoot()) {
        fail(msg::text<msg::Id::NotACollectionFile>(kRootElement));
    }
    // Other children of the root before the collection are skipped whole; the first collection
    // element found decides the type.
    while (nextStartElement()) {
        if (xml_.name() != QLatin1String("collection")) {
            skipElement();
            continue;
        }
        const QString type = xml_.attributes().value(QLatin1String("type")).toString();
        if (type != kVideoCollectionType) {
            // A collection of another type ends the reading with an error naming the kind its type
            // stands for.
            fail(onlyFilmCollections(tellicoCollectionKind(type)));
        }
        // This is the only place inCollection_ is set; with no collection element the loop ends
        // without it, and nextEntry() then returns false at once.
        inCollection_ = true;
        return;
    }
}

bool CollectionXmlReader::nextEntry(CollectionEntry& entry) {
    // Field lists and unknown children of the collection are consumed between entries.
    while (inCollection_ && nextStartElement()) {
        const QStringView name = xml_.name();
        if (name == QLatin1String("entry")) {
            // Reset first, so nothing of the caller's previous entry survives; the position is
            // taken at the start tag, for reports.
            entry = CollectionEntry();
            entry.place = SourcePlace{fileName(), xml_.lineNumber(), xml_.columnNumber()};
            readEntry(entry);
            return true;
        }
        if (name == QLatin1String("fields")) {
            readFieldTitles();
        } else if (name == QLatin1String("images")) {
            break; // the pictures come after every entry
        } else {
            skipElement();
        }
    }
    // Clearing the flag makes every later call return false without reading.
    inCollection_ = false;
    return false;
}

// Collects the name and trimmed title of each field child; a child lacking either, or not named
// field, is skipped. While under kMaxFieldTitles a repeated name keeps the last title seen; past
// it, nothing more is added.
void CollectionXmlReader::readFieldTitles() {
    while (nextStartElement()) {
        const QXmlStreamAttributes attributes = xml_.attributes();
        const QString name = attributes.value(QLatin1String("name")).toString();
        const QString title = attributes.value(QLatin1String("title")).toString().trimmed();
        if (xml_.name() == QLatin1String("field") && !name.isEmpty() && !title.isEmpty()) {
            if (fieldTitles_.size() < kMaxFieldTitles) {
                fieldTitles_.insert(name, title);
            }
        }
        skipElement();
    }
}

// Each value costs its length plus one. Past the bound values are dropped but still counted, so
// readEntry can tell the entry overflowed. With a bound of 10, "Drama" brings the total to 6 and
// is kept, "Comedy" to 13 and is dropped.
void CollectionXmlReader::keep(QStringList& values, const QString& value) {
    entryChars_ += value.size() + 1;
    if (entryChars_ <= kMaxXmlTokenBytes) {
        values << value;
    }
}

// Title, plot, comments and cover are single texts the budget does not count. Genres may come bare
// or inside genres, bookkeeping elements are dropped, and anything else becomes an extra field.
void CollectionXmlReader::readEntry(CollectionEntry& entry) {
    entryChars_ = 0;
    while (nextStartElement()) {
        const QString name = xml_.name().toString();
        QString text;
        if (name == QLatin1String("genres")) {
            readGenres(entry);
        } else if (name == QLatin1String("genre")) {
            if (elementText(&text) && !text.trimmed().isEmpty()) {
                keep(entry.genres, text.trimmed());
            }
        } else if (name == QLatin1String("title") || name == QLatin1String("plot") ||
                   name == QLatin1String("comments") || name == QLatin1String("cover")) {
            // elementText returning false is noted as the entry's problem.
            if (!elementText(&text)) {
                entry.problem = msg::text<msg::Id::ElementLongerThan>(name, kMaxXmlTokenBytes);
            }
            QString& target = name == QLatin1String("title")   ? entry.title
                              : name == QLatin1String("plot")  ? entry.plot
                              : name == QLatin1String("cover") ? entry.cover
                                                               : entry.comments;
            // Plot and comments keep their spacing and line breaks; title and cover are trimmed. A
            // repeated element overwrites the earlier value.
            target = name == QLatin1String("plot") || name == QLatin1String("comments")
                         ? text
                         : text.trimmed();
        } else if (kBookkeeping.contains(name)) {
            skipElement();
        } else {
            readExtra(entry);
        }
    }
    // An overflowing entry keeps its title, plot, comments and cover but loses every genre and
    // extra, so no partial list is passed on.
    if (entryChars_ > kMaxXmlTokenBytes) {
        entry.problem = msg::text<msg::Id::EntryTooLong>(kMaxXmlTokenBytes);
        entry.genres.clear();
        entry.extras.clear();
    }
}

void CollectionXmlReader::readGenres(CollectionEntry& entry) {
    // Every child of genres counts as a genre, whatever its element name; blank ones are ignored.
    while (nextStartElement()) {
        QString genre;
        if (elementText(&genre) && !genre.trimmed().isEmpty()) {
            keep(entry.genres, genre.trimmed());
        }
    }
}

// A field of the collector's that the films table has no place for: a value of its own
// (<year>1972</year>), or several under a plural element (<directors><director>…), each of
// which may be a row of columns (<casts><cast><column>actor</column><column>role</column>).
void CollectionXmlReader::readExtra(CollectionEntry& entry) {
    ExtraField field{xml_.name().toString(), {}};
    QString ownText;
    bool plural = false;
    // Each time the callback runs for a child, the field is renamed after that child, so directors
    // holding director elements is stored as director.
    readContent(ownText, [&] {
        plural = true;
        field.name = xml_.name().toString();
        const QString value = childValue();
        if (!value.isEmpty()) {
            keep(field.values, value);
        }
    });
    // The element's own text counts only when no child was seen; text beside the children of a
    // plural element is dropped.
    if (!plural && !ownText.trimmed().isEmpty()) {
        keep(field.values, ownText.trimmed());
    }
    // A field with no non-empty value is not recorded.
    if (!field.values.isEmpty()) {
        entry.extras.push_back(std::move(field));
    }
}

// One value under a plural element: its text, or its columns' texts joined.
QString CollectionXmlReader::childValue() {
    QString ownText;
    QStringList columns;
    // Each column's trimmed, non-blank text is collected; with at least one, the columns are
    // joined by an em dash ("actor — role"), otherwise the child's own trimmed text is the value.
    readContent(ownText, [&] {
        QString column;
        if (elementText(&column) && !column.trimmed().isEmpty()) {
            columns << column.trimmed();
        }
    });
    return columns.isEmpty() ? ownText.trimmed() : columns.join(QStringLiteral(" — "));
}

void CollectionXmlReader::readInlinePictures(
    const std::function<void(const QString&, const QByteArray&)>& found) {
    // Pictures are counted across every images element; one more than kMaxInlinePictures ends the
    // reading with an error.
    int pictures = 0;
    while (inCollection_ && nextStartElement()) {
        if (xml_.name() != QLatin1String("images")) {
            skipElement();
            continue;
        }
        // Children without an id, or not named image, are read through and ignored; the text goes
        // on as Latin-1 bytes.
        while (nextStartElement()) {
            const QString id = xml_.attributes().value(QLatin1String("id")).toString();
            const bool image = xml_.name() == QLatin1String("image");
            QString text;
            if (elementText(&text) && image && !id.isEmpty()) {
                if (++pictures > kMaxInlinePictures) {
                    fail(msg::text<msg::Id::TooManyInlinePictures>(kMaxInlinePictures));
                }
                found(id, text.toLatin1());
            }
        }
    }
    inCollection_ = false;
}

bool startsWithCollectionRoot(XmlPieces pieces) {
    // A throw-away reader with no file name: only its first start element is looked at.
    CollectionXmlReader reader(std::move(pieces), QString());
    try {
        return reader.atCollectionRoot();
    } catch (const platform::Error&) {
        // Well-formed so far but beyond a bound: the reading proper says which.
        return reader.boundBroken();
    }
}
