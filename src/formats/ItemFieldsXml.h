#pragma once

#include "formats/BoundedXml.h"
#include "formats/Film.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The XML exports of catalogue programs that write each film as one element holding one element
// per field: a field's text is its value; a list (genres, cast, formats) holds one element per
// entry, each named by a <name> or <displayname> inside it or by its own text. Read as a stream
// within the bounds of BoundedXml.h, one item at a time; each format says where its items are
// and what each of its fields becomes (ItemFieldRule).

struct ItemField {
    QString name;        // the element's name
    QStringList values;  // its text, or one value for each entry of a list
    bool saysNo = false; // a box left unticked (boolvalue="0")
};

struct ItemFields {
    SourcePlace place;
    std::vector<ItemField> fields;
    QString problem; // the item held more than one token's worth of characters
};

// What a field of an item becomes in the film.
enum class FieldRole {
    Title,
    Genres,
    Description, // the first field of this role that has a value; later ones are extra values
    Comments,
    Cover,       // a picture's path, relative to the export or absolute
    Date,        // an extra value named "year" or "release date" by what it holds
    Bookkeeping, // the collector's own bookkeeping (ids, dates of change): left out
    Extra,       // an extra value under the rule's name
};

struct ItemFieldRule {
    const char* field; // the element's name
    FieldRole role;
    const char* extraName = nullptr; // for Extra: the importer's name for it (Importer.h)
};

class ItemFieldsReader : public BoundedXmlReader {
public:
    using BoundedXmlReader::BoundedXmlReader;

    // Reads up to the first item; throws platform::Error when the file is no export of this kind.
    virtual void start() = 0;
    // The next item's fields; false after the last, once the whole document has been read.
    virtual bool nextItem(ItemFields& item) = 0;

protected:
    // Reads the element that has just started as an item, to its end.
    void readItem(ItemFields& item);
    // Reads the rest of the document, so that damage after the last item is not passed over.
    void readToEnd();

private:
    void readValues(QStringList& values, int depth);
    void keep(QStringList& values, const QString& value);

    std::int64_t chars_ = 0;
};

using ItemFieldsReaderMaker =
    std::function<std::unique_ptr<ItemFieldsReader>(XmlPieces pieces, const QString& name)>;

// A film source over the file at `path` (called `name` in messages), its items read by the
// reader `make` gives and their fields put in place by `rules`; a field no rule names is an
// extra value under its own name.
std::unique_ptr<FilmSource> itemFieldsSource(const QString& path, const QString& name,
                                             const ItemFieldsReaderMaker& make,
                                             const std::vector<ItemFieldRule>& rules);
