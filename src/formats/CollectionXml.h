#pragma once

#include "formats/Film.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstdint>
#include <functional>
#include <vector>

// The plain XML of a video collection, read as a stream: bytes are handed to the parser piece by
// piece, so that only the piece and the token being read are in memory. Two bounds hold for any
// input: the XML as a whole (kMaxCollectionXmlBytes) and any one token (kMaxXmlTokenBytes: an
// element's text, an inline picture, a comment, a tag) - the parser keeps a whole token in
// memory, so this bound is the memory bound. Every failure throws platform::Error with the line
// and column.

constexpr std::int64_t kMaxCollectionXmlBytes = std::int64_t{256} << 20;
constexpr std::int64_t kMaxXmlTokenBytes = std::int64_t{8} << 20;
// An entry's genres and extra fields together take no more characters than a token may have;
// the pictures stored inside the XML and the titles of its fields are counted too.
constexpr int kMaxInlinePictures = 100000;
constexpr int kMaxFieldTitles = 10000;

// The next piece of the XML's bytes; empty at its end. Throws platform::Error when the bytes
// cannot be read.
using XmlPieces = std::function<QByteArray()>;

// A field the films table has no place for, as one film holds it.
struct ExtraField {
    QString name; // the element's name ("year", "director", "nationality")
    QStringList values;
};

struct CollectionEntry {
    SourcePlace place;
    QString title;
    QStringList genres;
    QString plot;
    QString comments;
    QString cover; // an image id, a file name or a file:// link
    std::vector<ExtraField> extras;
    QString problem; // a text beyond kMaxXmlTokenBytes
};

class CollectionXmlReader {
public:
    CollectionXmlReader(XmlPieces pieces, QString fileName);

    // Reads up to the first element; true when it is a collection's root.
    bool atCollectionRoot();
    // Reads up to the video collection's first entry (or its end); throws when the file is not
    // a video collection.
    void start();
    // The next entry of the collection; false at its end (or at its pictures, which follow the
    // entries).
    bool nextEntry(CollectionEntry& entry);
    // Whether the last failure was a bound broken, not a fault of the XML.
    bool boundBroken() const { return boundBroken_; }
    // Bytes handed to the parser so far.
    std::int64_t bytesRead() const { return fed_; }
    // Titles that the collection's own field list gives its fields, by field name.
    const QHash<QString, QString>& fieldTitles() const { return fieldTitles_; }
    // Every picture stored inside the XML, to its end: `found(id, base64 text)`.
    void readInlinePictures(const std::function<void(const QString&, const QByteArray&)>& found);

private:
    QXmlStreamReader::TokenType next();
    bool nextStartElement();
    void skipElement();
    // The element's text, that of its children included, to its end; false when it is longer
    // than a token may be (the rest is then passed over). Without `text`, only passes over it.
    bool elementText(QString* text);
    // The element's own text, to its end; `child` reads each child element that starts.
    void readContent(QString& ownText, const std::function<void()>& child);
    void readFieldTitles();
    void readEntry(CollectionEntry& entry);
    void readGenres(CollectionEntry& entry);
    void readExtra(CollectionEntry& entry);
    QString childValue();
    // Appends the value while the entry's character budget lasts.
    void keep(QStringList& values, const QString& value);
    void feedMore();
    void guardTokens(const QByteArray& piece);
    [[noreturn]] void fail(const QString& why) const;

    XmlPieces pieces_;
    QString fileName_;
    QXmlStreamReader xml_;
    std::int64_t fed_ = 0;
    bool ended_ = false;
    bool inCollection_ = false;
    QHash<QString, QString> fieldTitles_;
    std::int64_t entryChars_ = 0;
    // The token scan that bounds tokens (see guardTokens).
    enum class Scan { Text, Markup, Quoted, Comment, CData };
    Scan scan_ = Scan::Text;
    char quote_ = 0;
    int brackets_ = 0;
    bool boundBroken_ = false;
    std::int64_t tokenBytes_ = 0;
    QByteArray recent_; // the last bytes scanned, to see "<!--", "-->", "]]>" across pieces
};

// True when the stream's first element is a collection's root element (any prolog, comments or
// document type before it), or when a bound breaks before the first element: the reading proper
// then says which.
bool startsWithCollectionRoot(XmlPieces pieces);
