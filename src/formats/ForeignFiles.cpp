/*
 * Names what other programs' collections and exports hold, so that a file no format reads is
 * refused by its contents. Tellico and GCstar types map through tables to a kind of item, and a
 * type not in a table falls back to a message naming the raw type. unreadFileKind reads the file's
 * XML root and hands it to xmlKind, which picks the GCstar, known-program or unknown-root message.
 */
#include "formats/ForeignFiles.h"

#include "formats/BoundedXml.h"
#include "messages/Catalogue.h"

#include <QStringList>
#include <iterator>

namespace {

// A collection type exactly as the file writes it, compared with letter case, and the message
// naming its kind of item.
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

// A linear search; the empty result for no match is the callers' sign to fall back to the raw
// type: "2" gives the book kind, "99" gives nothing.
QString kindIn(const Kind* begin, const Kind* end, const QString& type) {
    for (const Kind* kind = begin; kind != end; ++kind) {
        if (type == QLatin1String(kind->type)) {
            return msg::format(kind->what, {});
        }
    }
    return {};
}

QString notReadHere(const QString& kind) {
    return msg::text<msg::Id::FormatNotRead>(kind);
}

// Film files of other catalogue programs, known by the first element of their XML.
struct XmlKind {
    const char* root;
    msg::Id what;
};
constexpr XmlKind kXmlKinds[] = {
    {"movieinfo", msg::Id::MovieCollectorXml},
    {"data-crow-objects", msg::Id::DataCrowXml},
};

// A collection typed GCbooks, or any type starting with GC, is refused as not films; a collection
// of another type and any other root go on to the table of other programs, and a root found
// nowhere is named in the unknown-root message.
QString xmlKind(const XmlRoot& root) {
    if (root.name == QLatin1String("collection")) {
        const QString type = root.attributes.value(QLatin1String("type")).toString();
        if (type.startsWith(QLatin1String("GC"))) {
            return onlyFilmCollections(gcstarCollectionKind(type));
        }
    }
    for (const XmlKind& kind : kXmlKinds) {
        if (root.name == QLatin1String(kind.root)) {
            return notReadHere(msg::format(kind.what, {}));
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

QString onlyFilmCollections(const QString& kind) {
    return msg::text<msg::Id::OnlyFilmCollections>(kind);
}

QString unreadFileKind(const QString& path, const QByteArray& head) {
    const XmlRoot root = xmlRootOfFile(path, head);
    // With no root element in the head, the file is not known as another program's, and the empty
    // result says so.
    if (!root.name.isEmpty()) {
        return xmlKind(root);
    }
    return {};
}
