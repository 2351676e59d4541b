#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace site {

// The folder a site is written into, and what in it belongs to the site.
//
// The site owns only the files its last export wrote there, as that export's manifest lists
// them (a site written before the manifest listed its files owns the page's fixed files and
// what lies in its data and pictures folders); everything else in the folder - a `.git`, a
// `CNAME`, the user's notes - is left alone. A target that is a link to a folder is written into
// the folder it names, and the link stays. The new site is written into a hidden folder inside
// the target, then the old site's files are moved aside into another hidden folder there, the
// new ones moved in, and only then the old ones removed; any failure moves everything back, so
// nothing outside the target is ever touched and a failed export leaves the old site as it was.
class SiteFolder {
public:
    // Checks `target`: it must be a folder (or a link to one), new, empty or holding a site
    // written here, and not lie where `refusal` (a write protection's) forbids writing.
    // Throws platform::Error.
    explicit SiteFolder(const QString& target);
    ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // The folder the site goes into (links followed).
    const QString& path() const { return path_; }
    // The folder holding the site written before, or empty when there is none.
    QString oldSite() const { return hasOldSite_ ? path_ : QString(); }

    // Makes the target folder when it is not there, and the hidden folder inside it that the
    // new site is written into. Throws platform::Error.
    QString makeStaging();

    // Every file under `folder`, as paths relative to it ('/' separated), in order: what a
    // site written there owns.
    static QStringList filesUnder(const QString& folder);

    // Puts the site written into the staging folder in place of the old one's files. Throws
    // platform::Error; the old site is then as it was.
    void putInPlace();

private:
    QString path_;
    bool existed_ = false;
    bool hasOldSite_ = false;
    QStringList owned_; // the old site's files, relative to path_
    std::unique_ptr<QTemporaryDir> staging_;

    void checkNewNames(const QStringList& incoming) const;
};

} // namespace site
