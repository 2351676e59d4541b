// Movie Collector's XML export: read, not written. The export is one XML document, <movieinfo>
// (in newer exports inside <collectorz><data>), whose <movielist> holds one <movie> per film with
// one element per field. Lists (genres, formats, cast) hold one entry per value, named by its
// <displayname>; ticked boxes carry boolvalue="1". Covers are named by path, often the absolute
// Windows path of the program's picture folder, then looked for by name beside the export.

#include "formats/ForeignFiles.h"
#include "formats/Formats.h"
#include "formats/ItemFieldsXml.h"
#include "messages/Catalogue.h"

namespace {

const QString kRoot = QStringLiteral("movieinfo");
const QString kWrapper = QStringLiteral("collectorz");

const std::vector<ItemFieldRule> kRules = {
    {"title", FieldRole::Title},
    {"plot", FieldRole::Description},
    {"genres", FieldRole::Genres},
    {"notes", FieldRole::Comments},
    {"coverfront", FieldRole::Cover},
    {"releasedate", FieldRole::Date},
    {"id", FieldRole::Bookkeeping},
    {"index", FieldRole::Bookkeeping},
    {"hash", FieldRole::Bookkeeping},
    {"bpmediaid", FieldRole::Bookkeeping},
    {"titlesort", FieldRole::Bookkeeping},
    {"lastmodified", FieldRole::Bookkeeping},
    {"dateadded", FieldRole::Bookkeeping},
    {"runtime", FieldRole::Extra, "running time"},
    {"originaltitle", FieldRole::Extra, "original title"},
    {"coverback", FieldRole::Extra, "back cover"},
    {"format", FieldRole::Extra, "medium"},
    {"imdburl", FieldRole::Extra, "url"},
    {"imdbrating", FieldRole::Extra, "imdb rating"},
    {"seenit", FieldRole::Extra, "seen"},
    {"myrating", FieldRole::Extra, "rating"},
    {"audiotracks", FieldRole::Extra, "audio tracks"},
    {"subtitles", FieldRole::Extra, "subtitles"},
    {"location", FieldRole::Extra, "location"},
    {"studios", FieldRole::Extra, "studio"},
    {"languages", FieldRole::Extra, "language"},
    {"series", FieldRole::Extra, "series"},
};

class MovieCollectorReader : public ItemFieldsReader {
public:
    using ItemFieldsReader::ItemFieldsReader;

    void start() override {
        if (nextStartElement()) {
            if (xml_.name() == kRoot) {
                return;
            }
            if (xml_.name() == kWrapper && enter(QStringLiteral("data")) && enterList()) {
                return;
            }
        }
        fail(msg::text<msg::Id::NotMovieCollectorExport>());
    }

    bool nextItem(ItemFields& item) override {
        while (!ended_) {
            if (!inList_) {
                if (!nextStartElement()) {
                    ended_ = true;
                    readToEnd();
                } else if (xml_.name() == QLatin1String("movielist")) {
                    inList_ = true;
                } else {
                    skipElement(); // the navigation and the like
                }
            } else if (!nextStartElement()) {
                inList_ = false;
            } else if (xml_.name() == QLatin1String("movie")) {
                readItem(item);
                return true;
            } else {
                skipElement();
            }
        }
        return false;
    }

private:
    // Into the first element of that name inside the current one.
    bool enter(const QString& name) {
        while (nextStartElement()) {
            if (xml_.name() == name) {
                return true;
            }
            skipElement();
        }
        return false;
    }
    // Into the <movieinfo> inside <data>; the other programs' lists are refused as such.
    bool enterList() {
        while (nextStartElement()) {
            if (xml_.name() == kRoot) {
                return true;
            }
            if (const QString kind = collectorExportKind(xml_.name().toString()); !kind.isEmpty()) {
                fail(onlyFilmCollections(kind));
            }
            skipElement();
        }
        return false;
    }

    bool inList_ = false;
    bool ended_ = false;
};

} // namespace

Format movieCollectorFormat() {
    Format format;
    format.name = QStringLiteral("moviecollector");
    format.recognises = [](const QString& path, const QByteArray& head) {
        const XmlRoot root = xmlRootOfFile(path, head);
        return root.name == kRoot || (root.name == kWrapper && head.contains("<movieinfo"));
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return itemFieldsSource(
            path, name,
            [](XmlPieces pieces, const QString& fileName) {
                return std::make_unique<MovieCollectorReader>(std::move(pieces), fileName);
            },
            kRules);
    };
    return format;
}
