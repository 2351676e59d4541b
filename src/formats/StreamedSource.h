#pragma once

#include "formats/BoundedXml.h"
#include "formats/Film.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>

// Runs `work`; running out of memory becomes a failure to read the file called `name`. The
// readers keep within their bounds, yet the bounds may still be more than the machine has, and
// that is reported like any other failure.
void guardMemory(const QString& name, const std::function<void()>& work);

// A film source over one file that a streaming reader takes in pieces, item by item: the file
// opened, its pieces handed to the reader, each item made into a film entry by `fill`. The
// reader's constructor takes the pieces and the file's name; `start` reads up to the first item.
template <typename Reader, typename Item> class StreamedFileSource : public FilmSource {
public:
    using Make = std::function<std::unique_ptr<Reader>(XmlPieces pieces, const QString& name)>;
    using NextItem = bool (Reader::*)(Item&);
    using Fill = std::function<void(Item&, FilmEntry&)>;

    StreamedFileSource(const QString& path, const QString& name, const Make& make,
                       NextItem nextItem, Fill fill)
        : file_(path), name_(name), nextItem_(nextItem), fill_(std::move(fill)) {
        guardMemory(name_, [&] {
            if (!file_.open(QIODevice::ReadOnly)) {
                throw platform::Error(msg::text<msg::Id::CannotRead>(name_, file_.errorString()));
            }
            reader_ = make([this] { return nextPiece(); }, name_);
            reader_->start();
        });
    }

    bool next(FilmEntry& entry) override {
        bool more = false;
        guardMemory(name_, [&] {
            Item item;
            more = ((*reader_).*nextItem_)(item);
            if (more) {
                entry = FilmEntry();
                fill_(item, entry);
            }
        });
        return more;
    }
    std::int64_t done() const override { return reader_->bytesRead(); }
    std::int64_t total() const override {
        return std::max<std::int64_t>(file_.size(), reader_->bytesRead());
    }

private:
    static constexpr qint64 kPieceSize = 64 * 1024;

    QByteArray nextPiece() {
        const QByteArray piece = file_.read(kPieceSize);
        if (piece.isEmpty() && file_.error() != QFileDevice::NoError) {
            throw platform::Error(msg::text<msg::Id::CannotRead>(name_, file_.errorString()));
        }
        return piece;
    }

    QFile file_;
    QString name_;
    NextItem nextItem_;
    Fill fill_;
    std::unique_ptr<Reader> reader_;
};
