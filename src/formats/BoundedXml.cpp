/*
 * Streams XML from a piece supplier into QXmlStreamReader while keeping two bounds. next() pulls
 * tokens, and whenever the parser runs out of bytes, feedMore() fetches the next piece, counts it
 * against the whole-document bound and runs it through guardTokens() before the parser sees it.
 * The element helpers build on next(). Each expects to be called just after a StartElement and
 * consumes input through that element's matching end. xmlRootOf reuses the same reader and stops
 * at the first element.
 */
#include "formats/BoundedXml.h"

#include "formats/Film.h"
#include "formats/ZipReader.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <algorithm>
#include <memory>

BoundedXmlReader::BoundedXmlReader(XmlPieces pieces, QString fileName)
    : pieces_(std::move(pieces)), fileName_(std::move(fileName)) {
    // Names of external entities are not resolved and entity expansion stays within the
    // reader's own limit; nothing of the document type is fetched.
    xml_.setNamespaceProcessing(true);
}

// Prefixes the message with the file name and the parser's current line and column, so every parse
// and bound failure names where it happened.
void BoundedXmlReader::fail(const QString& why) const {
    throw platform::Error(QStringLiteral("%1: %2").arg(
        SourcePlace{fileName_, xml_.lineNumber(), xml_.columnNumber()}.text(), why));
}

void BoundedXmlReader::feedMore() {
    const QByteArray piece = pieces_();
    // An empty piece marks the end. After that, next() treats a further premature end as a real
    // error instead of asking for more.
    if (piece.isEmpty()) {
        ended_ = true;
        return;
    }
    // The total grows before the check, so a piece that crosses the bound is refused before the
    // parser gets it. boundBroken_ is set before throwing so that a caller catching the error can
    // tell a broken bound from bad XML.
    fed_ += piece.size();
    if (fed_ > kMaxCollectionXmlBytes) {
        boundBroken_ = true;
        fail(msg::text<msg::Id::CollectionXmlTooLarge>(sizeText(kMaxCollectionXmlBytes)));
    }
    guardTokens(piece);
    xml_.addData(piece);
}

// The parser holds a token whole (all of a text, a comment, a tag with its attributes) before
// it hands it over, so tokens are measured in the bytes before they reach it: a scan that knows
// just enough of XML to tell where a token ends.
void BoundedXmlReader::guardTokens(const QByteArray& piece) {
    // tokenBytes_ counts the bytes of the current token. recent_ keeps only the last nine bytes,
    // which is enough to spot "<!--", "-->" or "]]>" when they are split across two pieces.
    for (const char byte : piece) {
        ++tokenBytes_;
        recent_.append(byte);
        if (recent_.size() > 9) {
            recent_.remove(0, recent_.size() - 9);
        }
        switch (scan_) {
        case Scan::Text:
            if (byte == '<') {
                scan_ = Scan::Markup;
                // The '<' itself counts as the token's first byte, so a comment opening "<!--" is
                // recognised when the count reaches 4.
                tokenBytes_ = 1;
            }
            break;
        case Scan::Markup:
            if (byte == '"' || byte == '\'') {
                scan_ = Scan::Quoted;
                quote_ = byte;
            } else if (byte == '[') {
                ++brackets_; // a document type's internal subset: one token to its "]>"
            } else if (byte == ']') {
                brackets_ = std::max(0, brackets_ - 1);
            } else if (byte == '>' && brackets_ == 0) {
                scan_ = Scan::Text;
                tokenBytes_ = 0;
            } else if (tokenBytes_ == 4 && recent_.endsWith("<!--")) {
                scan_ = Scan::Comment;
            } else if (tokenBytes_ == 9 && recent_.endsWith("<![CDATA[")) {
                scan_ = Scan::CData;
                brackets_ = 0;
            }
            break;
        case Scan::Quoted:
            // Quotes inside markup hide '>' and brackets, so an attribute value such as "a>b" does
            // not end the tag.
            if (byte == quote_) {
                scan_ = Scan::Markup;
            }
            break;
        case Scan::Comment:
        case Scan::CData:
            if (recent_.endsWith(scan_ == Scan::Comment ? "-->" : "]]>")) {
                scan_ = Scan::Text;
                tokenBytes_ = 0;
            }
            break;
        }
        // The count runs in every state, so a long text run with no '<' in it is bounded as well.
        if (tokenBytes_ > kMaxXmlTokenBytes) {
            boundBroken_ = true;
            throw platform::Error(
                msg::text<msg::Id::XmlTokenTooLong>(fileName_, sizeText(kMaxXmlTokenBytes)));
        }
    }
}

QXmlStreamReader::TokenType BoundedXmlReader::next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token != QXmlStreamReader::Invalid) {
            return token;
        }
        // PrematureEndOfDocumentError only means the parser needs more bytes. Once the source has
        // ended, or for any other error, the XML itself is at fault.
        if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_) {
            fail(xml_.errorString());
        }
        feedMore();
    }
}

bool BoundedXmlReader::nextStartElement() {
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

void BoundedXmlReader::skipElement() {
    elementText(nullptr);
}

bool BoundedXmlReader::elementText(QString* text) {
    if (text) {
        text->clear();
    }
    bool whole = true;
    // Depth starts at 1 because the element's start tag was already read. Nested starts and ends
    // move the depth, and the loop stops at the matching end.
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (!text) {
                break;
            }
            // Once the text would pass the bound, nothing more is appended, but reading continues
            // to the element's end so the reader stays in step. The partial text is then cleared
            // rather than returned.
            if (text->size() + xml_.text().size() > kMaxXmlTokenBytes) {
                whole = false;
            } else if (whole) {
                text->append(xml_.text());
            }
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            return whole;
        default:
            break;
        }
    }
    if (!whole) {
        text->clear();
    }
    return whole;
}

void BoundedXmlReader::readContent(QString& ownText, const std::function<void()>& child) {
    for (;;) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            // Text that would pass the bound is dropped piece by piece and not reported, unlike in
            // elementText.
            if (ownText.size() + xml_.text().size() <= kMaxXmlTokenBytes) {
                ownText.append(xml_.text());
            }
        } else if (token == QXmlStreamReader::StartElement) {
            // The callback must consume the child through its own end, for example with
            // skipElement. Otherwise the child's end tag would be taken here as this element's
            // end.
            child();
        } else if (token == QXmlStreamReader::EndElement ||
                   token == QXmlStreamReader::EndDocument) {
            return;
        }
    }
}

XmlRoot xmlRootOf(XmlPieces pieces) {
    // Only the first element is wanted: a reader that stops there.
    class RootReader : public BoundedXmlReader {
    public:
        using BoundedXmlReader::BoundedXmlReader;
        XmlRoot root() {
            XmlRoot found;
            // Any platform::Error, whether from the parser, a bound or the piece supplier, leaves
            // the name empty. Only boundBroken tells a broken bound apart from other failures.
            try {
                if (nextStartElement()) {
                    found.name = xml_.name().toString();
                    found.attributes = xml_.attributes();
                }
            } catch (const platform::Error&) {
                found.boundBroken = boundBroken();
            }
            return found;
        }
    };
    return RootReader(std::move(pieces), QString()).root();
}

XmlRoot xmlRootOfFile(const QString& path, const QByteArray& head) {
    // The head is checked first, so a file that plainly does not start with markup is never
    // opened.
    const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const QByteArray start = (head.startsWith(bom) ? head.mid(bom.size()) : head).trimmed();
    if (!start.startsWith('<')) {
        return {};
    }
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return {};
    }
    // The file is held by a shared_ptr because XmlPieces is a copyable std::function. It closes
    // when the last copy of the lambda is destroyed.
    return xmlRootOf([file] { return file->read(64 * 1024); });
}
