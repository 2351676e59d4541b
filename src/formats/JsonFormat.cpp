/*
 * Reads and writes the catalogue's JSON form, one film at a time. JsonSource opens the file,
 * settles its encoding and uses a JsonPull parser to walk up to the film array. That array is
 * either the whole document or the value of "films" in a top-level object. Each next() call then
 * takes one film object into a FilmEntry, checking every member's length and kind, and finally
 * checks that the rest of the document is well formed. JsonWriter puts a header, one line per film
 * and a closing line, keying each film's values by exportedRoles() in order, with jsonString
 * escaping each text.
 */
#include "formats/JsonFormat.h"

#include "formats/Columns.h"
#include "formats/Formats.h"
#include "formats/JsonPull.h"
#include "formats/TextEncoding.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace {

const QByteArray kFilmsKey = QByteArrayLiteral("films");

QString notText(const QString& key) {
    return msg::text<msg::Id::TheValueOfIsNot2>(key);
}

} // namespace

// Everything up to the first film is read here, so a file that is not JSON or has no film array
// fails at once with platform::Error rather than on the first next().
JsonSource::JsonSource(const QString& path, const QString& name, const ReadOptions& options)
    : file_(path), firstGenre_(options.firstGenre) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw platform::Error(msg::text<msg::Id::CannotRead>(name, file_.errorString()));
    }
    size_ = file_.size();
    // JSON is UTF-8 as a rule, but files saved by hand come in the other encodings too.
    const EncodingVerdict verdict = decideEncoding(file_, options.text.encoding);
    if (!verdict.encoding) {
        throw platform::Error(refusedEncodingMessage(name, verdict));
    }
    // Reading starts after the byte order mark, if any, so the parser never sees it.
    file_.seek(verdict.byteOrderMark);
    text_ = std::make_unique<Utf8Text>(file_, *verdict.encoding);
    parser_ = std::make_unique<JsonPull>(*text_, name);
    const int start = parser_->next();
    // A bare array needs no object around it, and bareArray_ later tells next() that no closing
    // brace follows the films.
    if (start == '[') {
        bareArray_ = true;
        parser_->take();
        return;
    }
    if (start != '{') {
        parser_->failExpected('{', '[');
    }
    parser_->take();
    // The members before "films" are passed over; so are those after it, at the end.
    if (parser_->next() != '}') {
        // Each pass reads one member, "key": value, then the comma or closing brace after it.
        for (;;) {
            if (parser_->next() != '"') {
                parser_->failExpected(msg::text<msg::Id::AKeyInQuotes>());
            }
            // Keys are read with a cap of kMostNameCharacters, so a huge key is not held in full.
            const QByteArray key = parser_->string(kMostNameCharacters).utf8;
            parser_->expect(':', QStringLiteral("\":\""));
            // Only a "films" whose value is an array stops the search; a "films" holding anything
            // else is skipped like any other member.
            if (key == kFilmsKey && parser_->next() == '[') {
                parser_->take();
                return;
            }
            parser_->skipValue();
            const int after = parser_->next();
            parser_->take();
            if (after == '}') {
                break;
            }
            if (after != ',') {
                parser_->failExpected(',', '}');
            }
        }
    }
    // Reached when the object closes (or is empty) without a films array.
    throw platform::Error(msg::text<msg::Id::NoFilmsArrayInThe>(name));
}

JsonSource::~JsonSource() = default;

// Progress is the file's read position in bytes against its size; it can run ahead of the film
// being parsed by whatever is buffered.
std::int64_t JsonSource::done() const {
    return file_.pos();
}

std::int64_t JsonSource::total() const {
    return size_;
}

// Gives true with one film (possibly carrying a problem) or false once the array has closed; after
// that, finished_ keeps later calls at false without touching the parser.
bool JsonSource::next(FilmEntry& entry) {
    if (finished_) {
        return false;
    }
    JsonPull& parser = *parser_;
    int byte = parser.next();
    // Every film but the first must follow a comma, and a comma must be followed by a film:
    // "[{...},]" fails, expecting a film.
    if (!first_ && byte != ']') {
        if (byte != ',') {
            parser.failExpected(',', ']');
        }
        parser.take();
        byte = parser.next();
        if (byte == ']') {
            parser.failExpected(msg::text<msg::Id::AFilm>());
        }
    }
    if (byte == ']') {
        // The end of the films: what follows must still be well formed.
        parser.take();
        finished_ = true;
        if (!bareArray_) {
            // Members after the films array are checked member by member up to '}' but not kept;
            // their keys are read with a cap of 0.
            for (int after = parser.next(); after != '}'; after = parser.next()) {
                if (after != ',') {
                    parser.failExpected(',', '}');
                }
                parser.take();
                if (parser.next() != '"') {
                    parser.failExpected(msg::text<msg::Id::AKeyInQuotes>());
                }
                parser.string(0);
                parser.expect(':', QStringLiteral("\":\""));
                parser.skipValue();
            }
            parser.take();
        }
        // Any byte left after the document's end, such as a second object, makes the whole read
        // fail.
        if (parser.next() >= 0) {
            parser.fail(msg::text<msg::Id::TextAfterTheEnd>());
        }
        return false;
    }
    first_ = false;
    entry.film = Film();
    entry.problem.clear();
    entry.place = parser.here();
    // A film that is not an object, such as a string or number in the array, is skipped whole and
    // comes back as an empty film with a problem, so reading goes on.
    if (byte != '{') {
        parser.skipValue();
        entry.problem = msg::text<msg::Id::AFilmMustBeAn>();
        return true;
    }
    parser.take();
    // An empty object gives an empty film with no problem.
    if (parser.next() == '}') {
        parser.take();
        return true;
    }
    // Counts the key and value characters of this film's extra values together, against
    // kMostExtraTotalCharacters.
    std::int64_t extraCharacters = 0;
    // The first problem of the film is the one reported; its values are no longer kept.
    const auto refuse = [&](const SourcePlace& place, const QString& problem) {
        // Later problems leave the first one and its place as they are; the film is emptied so
        // nothing of a refused film is used.
        if (entry.problem.isEmpty()) {
            entry.place = place;
            entry.problem = problem;
            entry.film = Film();
        }
    };
    const auto keepExtra = [&](const QString& key, const JsonText& value) {
        const QString text = QString::fromUtf8(value.utf8).trimmed();
        if (text.isEmpty() || !entry.problem.isEmpty()) {
            return;
        }
        // The limits are checked before each push: once the total passes
        // kMostExtraTotalCharacters, or kMostColumns extras are already held, the film is refused
        // rather than cut short.
        extraCharacters += key.size() + text.size();
        if (extraCharacters > kMostExtraTotalCharacters ||
            static_cast<std::int64_t>(entry.film.extras.size()) >= kMostColumns) {
            refuse(value.start, tooManyExtrasProblem());
            return;
        }
        entry.film.extras.push_back({key, text});
    };
    for (;;) {
        if (parser.next() != '"') {
            parser.failExpected(msg::text<msg::Id::AKeyInQuotes>());
        }
        // An over-long key or a control character in it refuses the film, but parsing still goes
        // on to the value so the stream stays in step.
        const JsonText keyText = parser.string(kMostNameCharacters);
        const QString key = QString::fromUtf8(keyText.utf8);
        if (keyText.length > kMostNameCharacters) {
            refuse(keyText.start,
                   msg::text<msg::Id::AKeyLongerThanCharacters>(kMostNameCharacters));
        } else if (keyText.controlPlace.line > 0) {
            refuse(keyText.controlPlace, controlCharacterProblem(keyText.control));
        }
        parser.expect(':', QStringLiteral("\":\""));
        const std::optional<Role> role = roleNamed(key);
        const int kind = parser.next();
        if (kind == '"') {
            const Role taken = role.value_or(Role::Extra);
            const std::int64_t most = mostCharacters(taken, firstGenre_);
            // Once the film has a problem its remaining texts are read with a cap of 0, so they
            // are parsed but not held.
            const JsonText value = parser.string(entry.problem.isEmpty() ? most : 0);
            if (value.controlPlace.line > 0) {
                refuse(value.controlPlace, controlCharacterProblem(value.control));
            } else if (value.length > most && taken != Role::Ignored) {
                refuse(value.start, tooLongProblem(taken, value.length, firstGenre_, key,
                                                   value.utf8.contains(';')));
            } else if (taken == Role::Extra) {
                keepExtra(key, value);
            } else if (taken != Role::Ignored && entry.problem.isEmpty()) {
                valueOf(entry.film, taken) = QString::fromUtf8(value.utf8);
            }
        } else if (kind == '{' || kind == '[') {
            // Objects and arrays are skipped whole; for a known role they give the film a problem,
            // while under an unknown key they are dropped without one.
            parser.skipValue();
            if (role && entry.problem.isEmpty()) {
                entry.problem = notText(key);
            }
        } else {
            const JsonText scalar = parser.scalar(kMostExtraCharacters);
            // A null for a known role leaves that value empty without a problem; under an unknown
            // key it is not kept.
            const bool null = scalar.utf8 == "null";
            if (role && !null && entry.problem.isEmpty()) {
                entry.problem = notText(key);
                entry.film = Film();
            } else if (!role && scalar.length > kMostExtraCharacters) {
                refuse(scalar.start, tooLongProblem(Role::Extra, scalar.length, firstGenre_, key));
            } else if (!role && !null) {
                keepExtra(key, scalar);
            }
        }
        // The parser stays at the byte after this film's closing brace, so the next call starts at
        // the comma or ']'.
        const int after = parser.next();
        parser.take();
        if (after == '}') {
            return true;
        }
        if (after != ',') {
            parser.failExpected(',', '}');
        }
    }
}

// ---------------------------------------------------------------------------------------------

QByteArray jsonString(const QByteArray& utf8) {
    // Most values hold nothing to escape: they go out as they are.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char ch) {
        return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20;
    });
    // With nothing to escape the text only gains its quotes, and no byte-by-byte copy is made.
    if (plain) {
        return '"' + utf8 + '"';
    }
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                out += QByteArray("\\u00") +
                       QByteArray::number(static_cast<int>(ch), 16).rightJustified(2, '0');
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

JsonWriter::JsonWriter(QIODevice& output) : output_(output) {}

// A short write throws with the device's error, so a full disk stops the export instead of leaving
// a cut-off file that seems whole.
void JsonWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
}

void JsonWriter::begin() {
    put("{\"format\": \"cinodex-catalogue\", \"version\": 1, \"films\": [");
}

// The values must come in the order of exportedRoles(): the i-th value is keyed by the i-th role's
// name.
void JsonWriter::write(const QByteArrayList& utf8Values) {
    // Each film line starts with a newline, and every one but the first also with a comma, so the
    // films end up one per line with no trailing comma before "]}".
    line_ = first_ ? "\n{" : ",\n{";
    first_ = false;
    for (qsizetype i = 0; i < utf8Values.size(); ++i) {
        if (i > 0) {
            line_ += ", ";
        }
        line_ += jsonString(roleName(exportedRoles().at(static_cast<size_t>(i))).toUtf8());
        line_ += ": ";
        line_ += jsonString(utf8Values.at(i));
    }
    line_ += '}';
    put(line_);
}

void JsonWriter::end() {
    put("\n]}\n");
}

// ---------------------------------------------------------------------------------------------

Format jsonFormat() {
    Format format;
    format.name = QStringLiteral("json");
    format.extensions = {QStringLiteral("json")};
    // Only the first non-space character is looked at: an object or array start means JSON.
    format.recognises = [](const QString&, const QByteArray& head) {
        QByteArray start = withoutByteOrderMark(head);
        // UTF-16: what matters here is ASCII, which is its bytes without the zeros.
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            start = head.mid(2).replace('\0', QByteArray());
        }
        start = start.trimmed().left(1);
        return start == "{" || start == "[";
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions& options) {
        return std::make_unique<JsonSource>(path, name, options);
    };
    format.writer = [](QIODevice& output, const WriteOptions&) {
        return std::make_unique<JsonWriter>(output);
    };
    return format;
}
