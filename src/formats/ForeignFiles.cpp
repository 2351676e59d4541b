#include "formats/ForeignFiles.h"

#include "formats/BoundedXml.h"
#include "messages/Catalogue.h"

#include <QStringList>
#include <iterator>

namespace {

struct Kind {
    const char* type;
    msg::Id what;
};

// Tellico's collection types by number, as its files declare them.
constexpr Kind kTellicoKinds[] = {
    {"1", msg::Id::KindCustom},       {"2", msg::Id::KindBook},
    {"3", msg::Id::KindFilm},         {"4", msg::Id::KindMusic},
    {"5", msg::Id::KindBibliography}, {"6", msg::Id::KindComicBook},
    {"7", msg::Id::KindWine},         {"8", msg::Id::KindCoin},
    {"9", msg::Id::KindStamp},        {"10", msg::Id::KindTradingCard},
    {"11", msg::Id::KindVideoGame},   {"12", msg::Id::KindFile},
    {"13", msg::Id::KindBoardGame},
};

// GCstar's collection models by name.
constexpr Kind kGcstarKinds[] = {
    {"GCfilms", msg::Id::KindFilm},
    {"GCbooks", msg::Id::KindBook},
    {"GCmusics", msg::Id::KindMusic},
    {"GCgames", msg::Id::KindVideoGame},
    {"GCboardgames", msg::Id::KindBoardGame},
    {"GCcomics", msg::Id::KindComic},
    {"GCcoins", msg::Id::KindCoin},
    {"GCstamps", msg::Id::KindStamp},
    {"GCwines", msg::Id::KindWine},
    {"GCTVseries", msg::Id::KindTvSeries},
    {"GCTVepisodes", msg::Id::KindTvEpisode},
    {"GCminicars", msg::Id::KindModelCar},
    {"GCgadgets", msg::Id::KindGadget},
    {"GCperiodicals", msg::Id::KindPeriodical},
    {"GCsoftware", msg::Id::KindSoftware},
    {"GCsmartcards", msg::Id::KindSmartCard},
    {"GCbuildingtoys", msg::Id::KindBuildingToy},
};

QString kindIn(const Kind* begin, const Kind* end, const QString& type) {
    for (const Kind* kind = begin; kind != end; ++kind) {
        if (type == QLatin1String(kind->type)) {
            return msg::format(kind->what, {});
        }
    }
    return {};
}

// Files of other catalogue programs, known by an element of their XML.
struct XmlKind {
    const char* root;
    msg::Id what;
};

// The other programs of Movie Collector's family, known by the element that holds their list.
constexpr XmlKind kCollectorKinds[] = {
    {"bookinfo", msg::Id::BookCollectorXml},
    {"musicinfo", msg::Id::MusicCollectorXml},
    {"comicinfo", msg::Id::ComicCollectorXml},
    {"gameinfo", msg::Id::GameCollectorXml},
};

// The items of Data Crow's modules other than films, as its export names them.
constexpr Kind kDataCrowKinds[] = {
    {"book", msg::Id::KindBook},
    {"music-album", msg::Id::KindMusic},
    {"audio-cd", msg::Id::KindMusic},
    {"software-item", msg::Id::KindSoftware},
    {"board-game", msg::Id::KindBoardGame},
};

// Exports of film catalogue programs that hold something other than films.
QString otherCollectionKind(const XmlRoot& root, const QByteArray& head) {
    if (root.name == QLatin1String("data-crow-objects")) {
        return dataCrowExportKind(root.firstChild);
    }
    for (const XmlKind& kind : kCollectorKinds) {
        if (root.name == QLatin1String(kind.root) || (root.name == QLatin1String("collectorz") &&
                                                      head.contains(QByteArray("<") + kind.root))) {
            return msg::format(kind.what, {});
        }
    }
    return {};
}

QString xmlKind(const XmlRoot& root) {
    if (root.name == QLatin1String("collection")) {
        const QString type = root.attributes.value(QLatin1String("type")).toString();
        if (type.startsWith(QLatin1String("GC"))) {
            return onlyFilmCollections(gcstarCollectionKind(type));
        }
    }
    return msg::text<msg::Id::UnknownXmlRoot>(root.name);
}

} // namespace

QString tellicoCollectionKind(const QString& type) {
    const QString what = kindIn(std::begin(kTellicoKinds), std::end(kTellicoKinds), type);
    return what.isEmpty() ? msg::text<msg::Id::TellicoCollectionOfType>(type)
                          : msg::text<msg::Id::TellicoCollectionOf>(what);
}

QString gcstarCollectionKind(const QString& type) {
    const QString what = kindIn(std::begin(kGcstarKinds), std::end(kGcstarKinds), type);
    return what.isEmpty() ? msg::text<msg::Id::GcstarCollectionOfType>(type)
                          : msg::text<msg::Id::GcstarCollectionOf>(what);
}

QString dataCrowExportKind(const QString& item) {
    QString what = kindIn(std::begin(kDataCrowKinds), std::end(kDataCrowKinds), item);
    if (what.isEmpty()) {
        what = item;
        what.replace(QLatin1Char('-'), QLatin1Char(' ')); // names in files
    }
    return msg::text<msg::Id::DataCrowExportOf>(what);
}

QString collectorExportKind(const QString& element) {
    for (const XmlKind& kind : kCollectorKinds) {
        if (element == QLatin1String(kind.root)) {
            return msg::format(kind.what, {});
        }
    }
    return {};
}

QString onlyFilmCollections(const QString& kind) {
    return msg::text<msg::Id::OnlyFilmCollections>(kind);
}

QString unreadFileKind(const QString& path, const QByteArray& head) {
    const XmlRoot root = xmlRootOfFile(path, head);
    if (const QString other = otherCollectionKind(root, head); !other.isEmpty()) {
        return onlyFilmCollections(other);
    }
    if (!root.name.isEmpty()) {
        return xmlKind(root);
    }
    return {};
}
