#include "cli/site/SiteFolder.h"

#include "messages/Catalogue.h"
#include "platform/core/Error.h"
#include "platform/core/FileWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace site {

namespace {

const QString kManifestFile = QStringLiteral("cinodex-site.json");
const QString kWorkPrefix = QStringLiteral(".cinodex-site-");
// What a site written before its manifest listed its files consisted of: these files, and
// every file in these folders (that export replaced the whole folder).
const QStringList kEarlierFiles = {QStringLiteral("index.html"), QStringLiteral("site.css"),
                                   QStringLiteral("site.js"), kManifestFile};
const QStringList kEarlierFolders = {QStringLiteral("data"), QStringLiteral("pictures")};

// True when there is something of that name, a link to nothing included.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isPlainFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// A path the manifest may name: inside the folder, never through "..", nor one of our own
// working folders.
bool isOwnableName(const QString& relative) {
    return !relative.isEmpty() && !QDir::isAbsolutePath(relative) &&
           QDir::cleanPath(relative) == relative && relative != QLatin1String("..") &&
           !relative.startsWith(QLatin1String("../")) && !relative.startsWith(kWorkPrefix);
}

// The folders a relative path lies in, outermost first: "a/b/c" gives "a", "a/b".
QStringList foldersOf(const QString& relative) {
    QStringList folders;
    for (qsizetype slash = relative.indexOf(QLatin1Char('/')); slash >= 0;
         slash = relative.indexOf(QLatin1Char('/'), slash + 1)) {
        folders << relative.left(slash);
    }
    return folders;
}

// True when every folder on the way to `relative` under `root` is a real folder, not a link: a
// move through a link would reach outside the site's folder.
bool onlyRealFoldersOnTheWay(const QString& root, const QString& relative) {
    for (const QString& folder : foldersOf(relative)) {
        const QFileInfo info(root + QLatin1Char('/') + folder);
        if (info.isSymLink() || (info.exists() && !info.isDir())) {
            return false;
        }
    }
    return true;
}

QStringList ownedFiles(const QString& folder) {
    QFile file(QDir(folder).filePath(kManifestFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    QStringList owned;
    if (manifest.contains(QStringLiteral("files"))) {
        for (const QJsonValue& value : manifest.value(QStringLiteral("files")).toArray()) {
            if (isOwnableName(value.toString())) {
                owned << value.toString();
            }
        }
        owned << kManifestFile;
    } else {
        owned = kEarlierFiles;
        for (const QString& name : kEarlierFolders) {
            const QString sub = QDir(folder).filePath(name);
            if (QFileInfo(sub).isDir() && !QFileInfo(sub).isSymLink()) {
                for (const QString& inside : SiteFolder::filesUnder(sub)) {
                    owned << name + QLatin1Char('/') + inside;
                }
            }
        }
    }
    owned.removeDuplicates();
    return owned;
}

// Renames and folders made or removed, undone in reverse order when a later step fails.
class Moves {
public:
    void move(const QString& from, const QString& to) {
        if (!QDir().rename(from, to)) {
            throw platform::Error(msg::text<msg::Id::CannotMove>(from, to));
        }
        steps_.push_back({Step::Moved, from, to});
    }
    // Makes `folder` and the folders above it that are missing.
    void makeFolders(const QString& folder) {
        if (present(folder)) {
            return;
        }
        makeFolders(QFileInfo(folder).path());
        if (!QDir().mkdir(folder)) {
            throw platform::Error(msg::text<msg::Id::CannotMakeFolder>(folder));
        }
        steps_.push_back({Step::Made, folder, QString()});
    }
    void removeIfEmpty(const QString& folder) {
        if (QDir().rmdir(folder)) {
            steps_.push_back({Step::Removed, folder, QString()});
        }
    }
    // Best effort: each step that cannot be undone leaves the files where they are, never
    // removes one.
    void undo() {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            switch (step->kind) {
            case Step::Moved:
                QDir().rename(step->to, step->from);
                break;
            case Step::Made:
                QDir().rmdir(step->from);
                break;
            case Step::Removed:
                QDir().mkdir(step->from);
                break;
            }
        }
        steps_.clear();
    }

private:
    struct Step {
        enum Kind { Moved, Made, Removed } kind;
        QString from;
        QString to;
    };
    std::vector<Step> steps_;
};

QString workFolderName(const QString& purpose) {
    return kWorkPrefix + purpose + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate(), 16);
}

} // namespace

SiteFolder::SiteFolder(const QString& target) {
    const QString given = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const QFileInfo info(given);
    if (info.isSymLink() && !info.exists()) {
        throw platform::Error(msg::text<msg::Id::SiteLinkToNothing>(given));
    }
    existed_ = info.exists();
    if (existed_) {
        path_ = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.path()).canonicalFilePath();
        path_ = parent.isEmpty() ? given : parent + QLatin1Char('/') + info.fileName();
    }
    if (const QString refused = platform::WriteProtection::refusal(path_); !refused.isEmpty()) {
        throw platform::Error(msg::text<msg::Id::CannotWriteSiteInto>(given, refused));
    }
    if (!existed_) {
        return;
    }
    if (!info.isDir()) {
        throw platform::Error(msg::text<msg::Id::SiteNotAFolder>(given));
    }
    hasOldSite_ = isPlainFile(QDir(path_).filePath(kManifestFile));
    if (hasOldSite_) {
        owned_ = ownedFiles(path_);
        return;
    }
    // A folder that is neither empty nor a site may be a mistyped name: the site is not spread
    // among the user's files.
    if (!QDir(path_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                             QDir::System)) {
        throw platform::Error(msg::text<msg::Id::SiteFolderHoldsOtherFiles>(given));
    }
}

SiteFolder::~SiteFolder() {
    staging_.reset();
    if (!existed_) {
        // Made here and never filled: taken away again (rmdir removes only an empty folder).
        QDir().rmdir(path_);
    }
}

QString SiteFolder::makeStaging() {
    if (!existed_ && !QDir().mkpath(path_)) {
        throw platform::Error(msg::text<msg::Id::CannotMakeFolder>(path_));
    }
    staging_ = std::make_unique<QTemporaryDir>(path_ + QLatin1Char('/') +
                                               workFolderName(QStringLiteral("new")));
    if (!staging_->isValid()) {
        throw platform::Error(msg::text<msg::Id::CannotWriteInto>(path_, staging_->errorString()));
    }
    // Readable by others, as any folder the user makes: the site is made to be shared.
    QFile::setPermissions(staging_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
    return staging_->path();
}

QStringList SiteFolder::filesUnder(const QString& folder) {
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << root.relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Every new file must land on a name that is free or the old site's own file, through real
// folders: a file of the user's of the same name is never replaced.
void SiteFolder::checkNewNames(const QStringList& incoming) const {
    for (const QString& name : incoming) {
        const QString at = path_ + QLatin1Char('/') + name;
        const bool free = !present(at) || (owned_.contains(name) && isPlainFile(at));
        if (!free || !onlyRealFoldersOnTheWay(path_, name)) {
            throw platform::Error(msg::text<msg::Id::SiteFolderHoldsForeignFile>(path_, name));
        }
    }
}

void SiteFolder::putInPlace() {
    const QString staging = staging_->path();
    const QStringList incoming = filesUnder(staging);
    checkNewNames(incoming);
    const QString aside = path_ + QLatin1Char('/') + workFolderName(QStringLiteral("old"));
    Moves moves;
    try {
        moves.makeFolders(aside);
        QStringList emptied;
        for (const QString& name : owned_) {
            const QString at = path_ + QLatin1Char('/') + name;
            if (!isPlainFile(at) || !onlyRealFoldersOnTheWay(path_, name)) {
                continue; // gone, or no longer what the site wrote there
            }
            const QString to = aside + QLatin1Char('/') + name;
            moves.makeFolders(QFileInfo(to).path());
            moves.move(at, to);
            emptied << foldersOf(name);
        }
        // The old site's folders that its files alone filled, innermost first.
        emptied.removeDuplicates();
        std::sort(emptied.begin(), emptied.end(), [](const QString& a, const QString& b) {
            return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
        });
        for (const QString& folder : emptied) {
            moves.removeIfEmpty(path_ + QLatin1Char('/') + folder);
        }
        for (const QString& name : incoming) {
            const QString to = path_ + QLatin1Char('/') + name;
            moves.makeFolders(QFileInfo(to).path());
            moves.move(staging + QLatin1Char('/') + name, to);
        }
    } catch (...) {
        moves.undo();
        throw;
    }
    // Only the old site's files and our own working folders are removed.
    QDir(aside).removeRecursively();
    staging_.reset();
    existed_ = true;
}

} // namespace site
