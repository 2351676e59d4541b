#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <functional>

// XML read as a stream within fixed bounds, the ground of every XML reader of the companion:
// bytes are handed to the parser piece by piece, so that only the piece and the token being read
// are in memory. Two bounds hold for any input: the XML as a whole (kMaxCollectionXmlBytes) and
// any one token (kMaxXmlTokenBytes: an element's text, an inline picture, a comment, a tag with
// its attributes) - the parser keeps a whole token in memory, so this bound is the memory bound.
// Every failure throws platform::Error with the line and column.

constexpr std::int64_t kMaxCollectionXmlBytes = std::int64_t{256} << 20;
constexpr std::int64_t kMaxXmlTokenBytes = std::int64_t{8} << 20;

// The next piece of the XML's bytes; empty at its end. Throws platform::Error when the bytes
// cannot be read.
using XmlPieces = std::function<QByteArray()>;

class BoundedXmlReader {
public:
    BoundedXmlReader(XmlPieces pieces, QString fileName);
    virtual ~BoundedXmlReader() = default;
    BoundedXmlReader(const BoundedXmlReader&) = delete;
    BoundedXmlReader& operator=(const BoundedXmlReader&) = delete;

    // Whether the last failure was a bound broken, not a fault of the XML.
    bool boundBroken() const { return boundBroken_; }
    // Bytes handed to the parser so far.
    std::int64_t bytesRead() const { return fed_; }

protected:
    QXmlStreamReader::TokenType next();
    // The next element that starts inside the current one; false at the current one's end.
    bool nextStartElement();
    void skipElement();
    // The element's text, that of its children included, to its end; false when it is longer
    // than a token may be (the rest is then passed over). Without `text`, only passes over it.
    bool elementText(QString* text);
    // The element's own text, to its end; `child` reads each child element that starts.
    void readContent(QString& ownText, const std::function<void()>& child);
    [[noreturn]] void fail(const QString& why) const;
    const QString& fileName() const { return fileName_; }

    QXmlStreamReader xml_;

private:
    void feedMore();
    void guardTokens(const QByteArray& piece);

    XmlPieces pieces_;
    QString fileName_;
    std::int64_t fed_ = 0;
    bool ended_ = false;
    // The token scan that bounds tokens (see guardTokens).
    enum class Scan { Text, Markup, Quoted, Comment, CData };
    Scan scan_ = Scan::Text;
    char quote_ = 0;
    int brackets_ = 0;
    bool boundBroken_ = false;
    std::int64_t tokenBytes_ = 0;
    QByteArray recent_; // the last bytes scanned, to see "<!--", "-->", "]]>" across pieces
};

// The first element of an XML stream: its name and attributes, as far as a bound allows.
struct XmlRoot {
    QString name; // empty when the stream holds no element (or is not XML)
    QXmlStreamAttributes attributes;
    // The first element inside it, empty when there is none (or it could not be read): an
    // export of several kinds of items tells its kind by its first item.
    QString firstChild;
    bool boundBroken = false; // well-formed so far, but a bound broke before the first element
};

// Reads the stream up to its first element (any prolog, comments or document type before it)
// and the first element inside that.
XmlRoot xmlRootOf(XmlPieces pieces);

// The same for a file whose first bytes are `head`: nothing is read unless the head starts,
// after a byte order mark and blanks, with markup.
XmlRoot xmlRootOfFile(const QString& path, const QByteArray& head);
