#include "formats/ItemFieldsXml.h"

#include "formats/StreamedSource.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <algorithm>
#include <new>

namespace {

// Lists inside lists go this deep at most (a field, a cast entry, its person, the person's name);
// anything deeper is passed over, so that nesting cannot exhaust the stack, and the texts held
// open at once along the way (each up to a token) stay few.
constexpr int kDeepestValue = 4;

bool namesEntry(QStringView element) {
    return element == QLatin1String("displayname") || element == QLatin1String("name");
}

} // namespace

void ItemFieldsReader::readItem(ItemFields& item) {
    chars_ = 0;
    item = ItemFields();
    item.place = SourcePlace{fileName(), xml_.lineNumber(), xml_.columnNumber()};
    while (nextStartElement()) {
        ItemField field;
        field.name = xml_.name().toString();
        field.saysNo = xml_.attributes().value(QLatin1String("boolvalue")) == QLatin1String("0");
        readValues(field.values, 1);
        // A field's name is kept with it (an unknown one is reported under it), so it counts too.
        chars_ += field.values.isEmpty() ? 0 : field.name.size();
        if (!field.values.isEmpty() && chars_ <= kMaxXmlTokenBytes) {
            item.fields.push_back(std::move(field));
        }
    }
    if (chars_ > kMaxXmlTokenBytes) {
        item.problem = msg::text<msg::Id::ItemHoldsTooMuch>(kMaxXmlTokenBytes);
        item.fields.clear();
    }
}

void ItemFieldsReader::readToEnd() {
    while (next() != QXmlStreamReader::EndDocument) {
    }
}

// The values of the element that has just started (`depth` 1: a field; deeper: an entry of a
// list): the name inside it, else the values of the elements inside it, else its own text.
void ItemFieldsReader::readValues(QStringList& values, int depth) {
    QString ownText;
    QString named;
    bool hasName = false;
    QStringList inner;
    readContent(ownText, [&] {
        ownText.clear(); // only the text of an element without elements inside is its value
        if (namesEntry(xml_.name()) && !hasName) {
            hasName = true;
            elementText(&named);
        } else if (hasName || depth >= kDeepestValue) {
            skipElement();
        } else {
            readValues(inner, depth + 1);
        }
    });
    if (hasName) {
        keep(values, named.trimmed());
    } else if (depth > 1 && inner.size() > 1) {
        // One entry of a list told in parts (an actor and the role): one value, as a table line.
        values << inner.join(QStringLiteral(" — "));
    } else if (!inner.isEmpty()) {
        values += inner;
    } else {
        keep(values, ownText.trimmed());
    }
}

// Every value is counted where it is first kept, so that an item's values together stay within
// one token's worth of characters, however they nest.
void ItemFieldsReader::keep(QStringList& values, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    chars_ += value.size() + 2;
    if (chars_ <= kMaxXmlTokenBytes) {
        values << value;
    }
}

namespace {

const ItemFieldRule* ruleOf(const std::vector<ItemFieldRule>& rules, const QString& field) {
    for (const ItemFieldRule& rule : rules) {
        if (field == QLatin1String(rule.field)) {
            return &rule;
        }
    }
    return nullptr;
}

// A cover named by a Windows path ("C:\...\Images\x.jpg") is looked for by its file name beside
// the export on another system; slashes let the importer take that name apart.
QString coverPath(const QString& value) {
    QString path = value.trimmed();
    if (path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/'))) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return path;
}

void fill(const ItemFields& item, const std::vector<ItemFieldRule>& rules, FilmEntry& entry) {
    entry.place = item.place;
    entry.problem = item.problem;
    Film& film = entry.film;
    QStringList genres;
    for (const ItemField& field : item.fields) {
        const ItemFieldRule* rule = ruleOf(rules, field.name);
        const FieldRole role = rule ? rule->role : FieldRole::Extra;
        const QString text = field.values.join(QStringLiteral(", "));
        switch (role) {
        case FieldRole::Title:
            film.title = field.values.join(QLatin1Char(' '));
            break;
        case FieldRole::Genres:
            genres += field.values;
            break;
        case FieldRole::Description:
            if (film.description.isEmpty()) {
                film.description = field.values.join(QLatin1Char('\n'));
            } else {
                film.extras.push_back({field.name, text});
            }
            break;
        case FieldRole::Comments:
            film.comments = film.comments.isEmpty() ? field.values.join(QLatin1Char('\n'))
                                                    : film.comments + QLatin1Char('\n') +
                                                          field.values.join(QLatin1Char('\n'));
            break;
        case FieldRole::Cover:
            if (film.picture.isEmpty()) {
                film.picture = coverPath(field.values.constFirst());
            } else {
                film.extras.push_back({field.name, text});
            }
            break;
        case FieldRole::Date:
            for (const QString& value : field.values) {
                film.extras.push_back({dateExtraName(value), value});
            }
            break;
        case FieldRole::Bookkeeping:
            break;
        case FieldRole::Extra:
            if (!field.saysNo) {
                film.extras.push_back(
                    {rule && rule->extraName ? QString::fromLatin1(rule->extraName) : field.name,
                     text});
            }
            break;
        }
    }
    // Genres first among the extra values, as every other reader reports them.
    std::vector<ExtraValue> extras = std::move(film.extras);
    film.extras.clear();
    fitGenres(film, genres);
    for (ExtraValue& extra : extras) {
        film.extras.push_back(std::move(extra));
    }
}

} // namespace

std::unique_ptr<FilmSource> itemFieldsSource(const QString& path, const QString& name,
                                             const ItemFieldsReaderMaker& make,
                                             const std::vector<ItemFieldRule>& rules) {
    return std::make_unique<StreamedFileSource<ItemFieldsReader, ItemFields>>(
        path, name, make, &ItemFieldsReader::nextItem,
        [rules](ItemFields& item, FilmEntry& entry) { fill(item, rules, entry); });
}
