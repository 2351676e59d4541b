#include "formats/ForeignFiles.h"

#include "formats/BoundedXml.h"

#include <QStringList>
#include <iterator>

namespace {

struct Kind {
    const char* type;
    const char* what;
};

// Tellico's collection types by number, as its files declare them.
constexpr Kind kTellicoKinds[] = {
    {"1", "custom"},       {"2", "book"},          {"3", "film"},        {"4", "music"},
    {"5", "bibliography"}, {"6", "comic book"},    {"7", "wine"},        {"8", "coin"},
    {"9", "stamp"},        {"10", "trading card"}, {"11", "video game"}, {"12", "file"},
    {"13", "board game"},
};

// GCstar's collection models by name.
constexpr Kind kGcstarKinds[] = {
    {"GCfilms", "film"},
    {"GCbooks", "book"},
    {"GCmusics", "music"},
    {"GCgames", "video game"},
    {"GCboardgames", "board game"},
    {"GCcomics", "comic"},
    {"GCcoins", "coin"},
    {"GCstamps", "stamp"},
    {"GCwines", "wine"},
    {"GCTVseries", "TV series"},
    {"GCTVepisodes", "TV episode"},
    {"GCminicars", "model car"},
    {"GCgadgets", "gadget"},
    {"GCperiodicals", "periodical"},
    {"GCsoftware", "software"},
    {"GCsmartcards", "smart card"},
    {"GCbuildingtoys", "building toy"},
};

QString kindIn(const Kind* begin, const Kind* end, const QString& type) {
    for (const Kind* kind = begin; kind != end; ++kind) {
        if (type == QLatin1String(kind->type)) {
            return QString::fromLatin1(kind->what);
        }
    }
    return {};
}

QString notReadHere(const QString& kind) {
    return QStringLiteral("%1: this format is not read; export CSV from there and import that")
        .arg(kind);
}

// Film files of other catalogue programs, known by the first element of their XML.
struct XmlKind {
    const char* root;
    const char* what;
};
constexpr XmlKind kXmlKinds[] = {
    {"AntMovieCatalog", "an Ant Movie Catalog XML export"},
};

// The other programs of Movie Collector's family, known by the element that holds their list.
constexpr XmlKind kCollectorKinds[] = {
    {"bookinfo", "a Book Collector XML export"},
    {"musicinfo", "a Music Collector XML export"},
    {"comicinfo", "a Comic Collector XML export"},
    {"gameinfo", "a Game Collector XML export"},
};

// Exports of film catalogue programs that hold something other than films.
QString otherCollectionKind(const XmlRoot& root, const QByteArray& head) {
    if (root.name == QLatin1String("data-crow-objects")) {
        return dataCrowExportKind(root.firstChild);
    }
    for (const XmlKind& kind : kCollectorKinds) {
        if (root.name == QLatin1String(kind.root) || (root.name == QLatin1String("collectorz") &&
                                                      head.contains(QByteArray("<") + kind.root))) {
            return QString::fromLatin1(kind.what);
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
    for (const XmlKind& kind : kXmlKinds) {
        if (root.name == QLatin1String(kind.root)) {
            return notReadHere(QString::fromLatin1(kind.what));
        }
    }
    return QStringLiteral("an XML file whose first element is <%1>, which no format read here "
                          "begins with")
        .arg(root.name);
}

} // namespace

QString tellicoCollectionKind(const QString& type) {
    const QString what = kindIn(std::begin(kTellicoKinds), std::end(kTellicoKinds), type);
    return what.isEmpty() ? QStringLiteral("a Tellico collection of type %1").arg(type)
                          : QStringLiteral("a Tellico %1 collection").arg(what);
}

QString gcstarCollectionKind(const QString& type) {
    const QString what = kindIn(std::begin(kGcstarKinds), std::end(kGcstarKinds), type);
    return what.isEmpty() ? QStringLiteral("a GCstar collection of type %1").arg(type)
                          : QStringLiteral("a GCstar %1 collection").arg(what);
}

QString dataCrowExportKind(const QString& item) {
    QString what = item;
    return QStringLiteral("a Data Crow %1 export")
        .arg(what.replace(QLatin1Char('-'), QLatin1Char(' ')));
}

QString collectorExportKind(const QString& element) {
    for (const XmlKind& kind : kCollectorKinds) {
        if (element == QLatin1String(kind.root)) {
            return QString::fromLatin1(kind.what);
        }
    }
    return {};
}

QString onlyFilmCollections(const QString& kind) {
    return QStringLiteral("%1: only film collections are read").arg(kind);
}

QString unreadFileKind(const QString& path, const QByteArray& head) {
    // Ant Movie Catalog's own catalogue begins with its signature, "AMC_" and the version.
    if (head.left(64).contains("AMC_") && head.left(128).contains("Ant Movie Catalog")) {
        return notReadHere(QStringLiteral("an Ant Movie Catalog catalogue"));
    }
    const XmlRoot root = xmlRootOfFile(path, head);
    if (const QString other = otherCollectionKind(root, head); !other.isEmpty()) {
        return onlyFilmCollections(other);
    }
    if (!root.name.isEmpty()) {
        return xmlKind(root);
    }
    return {};
}
