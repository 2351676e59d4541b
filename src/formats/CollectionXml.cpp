#include "formats/CollectionXml.h"

#include "formats/ZipReader.h"
#include "platform/core/Error.h"

#include <algorithm>

namespace {

const QString kRootElement = QStringLiteral("tellico");
const QString kVideoCollectionType = QStringLiteral("3");
// Elements the collector keeps for its own bookkeeping, not the film's.
const QStringList kBookkeeping = {QStringLiteral("id"), QStringLiteral("cdate"),
                                  QStringLiteral("mdate")};

} // namespace

CollectionXmlReader::CollectionXmlReader(XmlPieces pieces, QString fileName)
    : pieces_(std::move(pieces)), fileName_(std::move(fileName)) {
    // Names of external entities are not resolved and entity expansion stays within the
    // reader's own limit; nothing of the document type is fetched.
    xml_.setNamespaceProcessing(true);
}

void CollectionXmlReader::fail(const QString& why) const {
    throw platform::Error(QStringLiteral("%1: %2").arg(
        SourcePlace{fileName_, xml_.lineNumber(), xml_.columnNumber()}.text(), why));
}

void CollectionXmlReader::feedMore() {
    const QByteArray piece = pieces_();
    if (piece.isEmpty()) {
        ended_ = true;
        return;
    }
    fed_ += piece.size();
    if (fed_ > kMaxCollectionXmlBytes) {
        boundBroken_ = true;
        fail(QStringLiteral("the collection XML is larger than %1; nothing was imported")
                 .arg(sizeText(kMaxCollectionXmlBytes)));
    }
    guardTokens(piece);
    xml_.addData(piece);
}

// The parser holds a token whole (all of a text, a comment, a tag with its attributes) before
// it hands it over, so tokens are measured in the bytes before they reach it: a scan that knows
// just enough of XML to tell where a token ends.
void CollectionXmlReader::guardTokens(const QByteArray& piece) {
    for (const char byte : piece) {
        ++tokenBytes_;
        recent_.append(byte);
        if (recent_.size() > 9) {
            recent_.remove(0, recent_.size() - 9);
        }
        switch (scan_) {
        case Scan::Text:
            if (byte == '<') {
                scan_ = Scan::Markup;
                tokenBytes_ = 1;
            }
            break;
        case Scan::Markup:
            if (byte == '"' || byte == '\'') {
                scan_ = Scan::Quoted;
                quote_ = byte;
            } else if (byte == '[') {
                ++brackets_; // a document type's internal subset: one token to its "]>"
            } else if (byte == ']') {
                brackets_ = std::max(0, brackets_ - 1);
            } else if (byte == '>' && brackets_ == 0) {
                scan_ = Scan::Text;
                tokenBytes_ = 0;
            } else if (tokenBytes_ == 4 && recent_.endsWith("<!--")) {
                scan_ = Scan::Comment;
            } else if (tokenBytes_ == 9 && recent_.endsWith("<![CDATA[")) {
                scan_ = Scan::CData;
                brackets_ = 0;
            }
            break;
        case Scan::Quoted:
            if (byte == quote_) {
                scan_ = Scan::Markup;
            }
            break;
        case Scan::Comment:
        case Scan::CData:
            if (recent_.endsWith(scan_ == Scan::Comment ? "-->" : "]]>")) {
                scan_ = Scan::Text;
                tokenBytes_ = 0;
            }
            break;
        }
        if (tokenBytes_ > kMaxXmlTokenBytes) {
            boundBroken_ = true;
            throw platform::Error(
                QStringLiteral("%1: a text, comment or tag is longer than %2; nothing was imported")
                    .arg(fileName_, sizeText(kMaxXmlTokenBytes)));
        }
    }
}

QXmlStreamReader::TokenType CollectionXmlReader::next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token != QXmlStreamReader::Invalid) {
            return token;
        }
        if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_) {
            fail(xml_.errorString());
        }
        feedMore();
    }
}

bool CollectionXmlReader::nextStartElement() {
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

void CollectionXmlReader::skipElement() {
    elementText(nullptr);
}

bool CollectionXmlReader::elementText(QString* text) {
    if (text) {
        text->clear();
    }
    bool whole = true;
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (!text) {
                break;
            }
            if (text->size() + xml_.text().size() > kMaxXmlTokenBytes) {
                whole = false;
            } else if (whole) {
                text->append(xml_.text());
            }
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            return whole;
        default:
            break;
        }
    }
    if (!whole) {
        text->clear();
    }
    return whole;
}

bool CollectionXmlReader::atCollectionRoot() {
    return nextStartElement() && xml_.name() == kRootElement;
}

void CollectionXmlReader::start() {
    if (!atCollectionRoot()) {
        fail(QStringLiteral("not a collection file (no <%1> element)").arg(kRootElement));
    }
    while (nextStartElement()) {
        if (xml_.name() != QLatin1String("collection")) {
            skipElement();
            continue;
        }
        const QString type = xml_.attributes().value(QLatin1String("type")).toString();
        if (type != kVideoCollectionType) {
            fail(QStringLiteral("the collection is not of videos (type %1, videos are %2)")
                     .arg(type, kVideoCollectionType));
        }
        inCollection_ = true;
        return;
    }
}

bool CollectionXmlReader::nextEntry(CollectionEntry& entry) {
    while (inCollection_ && nextStartElement()) {
        const QStringView name = xml_.name();
        if (name == QLatin1String("entry")) {
            entry = CollectionEntry();
            entry.place = SourcePlace{fileName_, xml_.lineNumber(), xml_.columnNumber()};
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
    inCollection_ = false;
    return false;
}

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

void CollectionXmlReader::keep(QStringList& values, const QString& value) {
    entryChars_ += value.size() + 1;
    if (entryChars_ <= kMaxXmlTokenBytes) {
        values << value;
    }
}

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
            if (!elementText(&text)) {
                entry.problem = QStringLiteral("the %1 is longer than %2 characters")
                                    .arg(name)
                                    .arg(kMaxXmlTokenBytes);
            }
            QString& target = name == QLatin1String("title")   ? entry.title
                              : name == QLatin1String("plot")  ? entry.plot
                              : name == QLatin1String("cover") ? entry.cover
                                                               : entry.comments;
            target = name == QLatin1String("plot") || name == QLatin1String("comments")
                         ? text
                         : text.trimmed();
        } else if (kBookkeeping.contains(name)) {
            skipElement();
        } else {
            readExtra(entry);
        }
    }
    if (entryChars_ > kMaxXmlTokenBytes) {
        entry.problem = QStringLiteral("the entry holds more than %1 characters of genres and "
                                       "other fields")
                            .arg(kMaxXmlTokenBytes);
        entry.genres.clear();
        entry.extras.clear();
    }
}

void CollectionXmlReader::readGenres(CollectionEntry& entry) {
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
    readContent(ownText, [&] {
        plural = true;
        field.name = xml_.name().toString();
        const QString value = childValue();
        if (!value.isEmpty()) {
            keep(field.values, value);
        }
    });
    if (!plural && !ownText.trimmed().isEmpty()) {
        keep(field.values, ownText.trimmed());
    }
    if (!field.values.isEmpty()) {
        entry.extras.push_back(std::move(field));
    }
}

// One value under a plural element: its text, or its columns' texts joined.
QString CollectionXmlReader::childValue() {
    QString ownText;
    QStringList columns;
    readContent(ownText, [&] {
        QString column;
        if (elementText(&column) && !column.trimmed().isEmpty()) {
            columns << column.trimmed();
        }
    });
    return columns.isEmpty() ? ownText.trimmed() : columns.join(QStringLiteral(" — "));
}

void CollectionXmlReader::readContent(QString& ownText, const std::function<void()>& child) {
    for (;;) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            if (ownText.size() + xml_.text().size() <= kMaxXmlTokenBytes) {
                ownText.append(xml_.text());
            }
        } else if (token == QXmlStreamReader::StartElement) {
            child();
        } else if (token == QXmlStreamReader::EndElement ||
                   token == QXmlStreamReader::EndDocument) {
            return;
        }
    }
}

void CollectionXmlReader::readInlinePictures(
    const std::function<void(const QString&, const QByteArray&)>& found) {
    int pictures = 0;
    while (inCollection_ && nextStartElement()) {
        if (xml_.name() != QLatin1String("images")) {
            skipElement();
            continue;
        }
        while (nextStartElement()) {
            const QString id = xml_.attributes().value(QLatin1String("id")).toString();
            const bool image = xml_.name() == QLatin1String("image");
            QString text;
            if (elementText(&text) && image && !id.isEmpty()) {
                if (++pictures > kMaxInlinePictures) {
                    fail(QStringLiteral("more than %1 pictures are stored inside the XML")
                             .arg(kMaxInlinePictures));
                }
                found(id, text.toLatin1());
            }
        }
    }
    inCollection_ = false;
}

bool startsWithCollectionRoot(XmlPieces pieces) {
    CollectionXmlReader reader(std::move(pieces), QString());
    try {
        return reader.atCollectionRoot();
    } catch (const platform::Error&) {
        // Well-formed so far but beyond a bound: the reading proper says which.
        return reader.boundBroken();
    }
}
