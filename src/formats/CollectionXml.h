#pragma once

#include "formats/BoundedXml.h"
#include "formats/Film.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstdint>
#include <functional>
#include <vector>

// The plain XML of a video collection, read as a stream within the bounds of BoundedXml.h.

// An entry's genres and extra fields together take no more characters than a token may have;
// the pictures stored inside the XML and the titles of its fields are counted too.
constexpr int kMaxInlinePictures = 100000;
constexpr int kMaxFieldTitles = 10000;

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

class CollectionXmlReader : public BoundedXmlReader {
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
    // Titles that the collection's own field list gives its fields, by field name.
    const QHash<QString, QString>& fieldTitles() const { return fieldTitles_; }
    // Every picture stored inside the XML, to its end: `found(id, base64 text)`.
    void readInlinePictures(const std::function<void(const QString&, const QByteArray&)>& found);

private:
    void readFieldTitles();
    void readEntry(CollectionEntry& entry);
    void readGenres(CollectionEntry& entry);
    void readExtra(CollectionEntry& entry);
    QString childValue();
    // Appends the value while the entry's character budget lasts.
    void keep(QStringList& values, const QString& value);

    bool inCollection_ = false;
    QHash<QString, QString> fieldTitles_;
    std::int64_t entryChars_ = 0;
};

// True when the stream's first element is a collection's root element (any prolog, comments or
// document type before it), or when a bound breaks before the first element: the reading proper
// then says which.
bool startsWithCollectionRoot(XmlPieces pieces);
