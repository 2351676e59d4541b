// Data Crow's XML export (versions 3 and 4, and 5): read, not written. The export is one XML
// document, <data-crow-objects>, holding one element per item; a film is a <movie> with one
// element per field. References to other items (genres, directors, actors, countries) are lists
// whose entries carry the item's <name>; some exports write the name as the entry's own text.
// Version 5 calls the film's description its storyline. Pictures are exported into a folder
// beside the XML and named by a path relative to it.

#include "formats/ForeignFiles.h"
#include "formats/Formats.h"
#include "formats/ItemFieldsXml.h"
#include "messages/Catalogue.h"

namespace {

const QString kRoot = QStringLiteral("data-crow-objects");
const QString kFilm = QStringLiteral("movie");

const std::vector<ItemFieldRule> kRules = {
    {"title", FieldRole::Title},
    {"description", FieldRole::Description},
    {"storyline", FieldRole::Description},
    {"genres", FieldRole::Genres},
    {"genre", FieldRole::Genres},
    {"comment", FieldRole::Comments},
    {"comments", FieldRole::Comments},
    {"picture-front", FieldRole::Cover},
    {"year", FieldRole::Date},
    {"id", FieldRole::Bookkeeping},
    {"created", FieldRole::Bookkeeping},
    {"modified", FieldRole::Bookkeeping},
    {"directors", FieldRole::Extra, "director"},
    {"actors", FieldRole::Extra, "cast"},
    {"countries", FieldRole::Extra, "country"},
    {"languages", FieldRole::Extra, "language"},
    {"playlength", FieldRole::Extra, "running time"},
    {"webpage", FieldRole::Extra, "url"},
    {"picture-back", FieldRole::Extra, "back cover"},
    {"original-title", FieldRole::Extra, "original title"},
    {"container", FieldRole::Extra, "location"},
    {"storage-medium", FieldRole::Extra, "medium"},
    {"subtitle-languages", FieldRole::Extra, "subtitles"},
};

class DataCrowReader : public ItemFieldsReader {
public:
    using ItemFieldsReader::ItemFieldsReader;

    void start() override {
        if (!nextStartElement() || xml_.name() != kRoot) {
            fail(msg::text<msg::Id::NotDataCrowExport>());
        }
    }

    bool nextItem(ItemFields& item) override {
        while (!ended_ && nextStartElement()) {
            const QString name = xml_.name().toString();
            if (name == kFilm) {
                readItem(item);
                films_ = true;
                return true;
            }
            // An export holds the items of one module: its first item tells which.
            if (!films_) {
                fail(onlyFilmCollections(dataCrowExportKind(name)));
            }
            skipElement();
        }
        if (!ended_) {
            ended_ = true;
            readToEnd();
        }
        return false;
    }

private:
    bool films_ = false;
    bool ended_ = false;
};

} // namespace

Format dataCrowFormat() {
    Format format;
    format.name = QStringLiteral("datacrow");
    format.recognises = [](const QString& path, const QByteArray& head) {
        const XmlRoot root = xmlRootOfFile(path, head);
        return root.name == kRoot && (root.firstChild.isEmpty() || root.firstChild == kFilm);
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return itemFieldsSource(
            path, name,
            [](XmlPieces pieces, const QString& fileName) {
                return std::make_unique<DataCrowReader>(std::move(pieces), fileName);
            },
            kRules);
    };
    return format;
}
