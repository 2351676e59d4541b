#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>

namespace site {

// A picture that could not be put on the site, and why.
struct PictureProblem {
    QString file;
    QString reason;
};

// Reads a picture file into an image; throws platform::Error when it cannot.
using PictureReader = std::function<QImage(const QString& path)>;

// The films' pictures on the site: each media name's bitmap from the catalogue's media folder
// as a JPEG picture and a small JPEG thumbnail for the list, made once per media name. A
// picture whose source file is unchanged since the site at `oldSite` was written (same size and
// time of change, as its manifest says) is copied from there instead of converted again.
class SitePictures {
public:
    SitePictures(const QString& mediaFolder, const QString& oldSite, const QString& newSite,
                 PictureReader reader);

    // True when the film with this media name has a picture on the site; converts or copies
    // it on the first call for that name.
    bool provide(const QByteArray& media);

    // The pixel size of the picture `provide` placed for this media name (empty when none), for
    // the page to keep its place while it loads.
    QSize pictureSize(const QByteArray& media) const { return sizes_.value(media); }

    int converted() const { return converted_; }
    int reused() const { return reused_; }
    const QList<PictureProblem>& problems() const { return problems_; }
    // What the next export needs to know to reuse these pictures.
    QJsonObject manifest() const { return manifest_; }

    static QString pictureFile(const QString& media);
    static QString thumbnailFile(const QString& media);

private:
    QString mediaFolder_;
    QString oldSite_;
    QString newSite_;
    PictureReader reader_;
    QSet<QByteArray> sources_; // the media names of the bitmaps the media folder holds (UTF-8)
    QJsonObject oldManifest_;  // media name -> {size, modified}
    QJsonObject manifest_;
    QHash<QByteArray, bool> done_; // only names with a bitmap
    QHash<QByteArray, QSize> sizes_;
    int converted_ = 0;
    int reused_ = 0;
    QList<PictureProblem> problems_;

    bool place(const QString& media);
    bool reuse(const QString& media);
    QSize convert(const QString& media, const QString& sourcePath);
};

} // namespace site
