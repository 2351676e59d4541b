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
    {"movieinfo", "a Movie Collector XML export"},
    {"data-crow-objects", "a Data Crow XML export"},
};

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

QString onlyFilmCollections(const QString& kind) {
    return QStringLiteral("%1: only film collections are read").arg(kind);
}

QString unreadFileKind(const QString& path, const QByteArray& head) {
    const XmlRoot root = xmlRootOfFile(path, head);
    if (!root.name.isEmpty()) {
        return xmlKind(root);
    }
    return {};
}
