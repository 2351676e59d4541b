#include "cli/JsonFormat.h"

#include "cli/Columns.h"
#include "platform/core/Error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kFilmsKey = QStringLiteral("films");

// Line and column of each byte offset (ascending) in the text; columns count characters.
std::vector<SourcePlace> placesOf(const QString& file, const QByteArray& text,
                                  const std::vector<qsizetype>& offsets) {
    std::vector<SourcePlace> places;
    places.reserve(offsets.size());
    SourcePlace place{file, 1, 1};
    qsizetype i = 0;
    for (const qsizetype offset : offsets) {
        for (; i < offset && i < text.size(); ++i) {
            const char ch = text.at(i);
            if (ch == '\n') {
                ++place.line;
                place.column = 1;
            } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
                ++place.column;
            }
        }
        places.push_back(place);
    }
    return places;
}

// Offsets of the objects that are elements of the films array, found by a scan that follows
// strings and nesting: JSON objects carry no positions of their own.
std::vector<qsizetype> filmOffsets(const QByteArray& text, bool bareArray) {
    std::vector<qsizetype> offsets;
    const int filmDepth = bareArray ? 2 : 3; // depth inside the array's brackets, counting {[
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text.at(i);
        if (inString) {
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                inString = false;
            }
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            ++depth;
            if (ch == '{' && depth == filmDepth) {
                offsets.push_back(i);
            }
        } else if (ch == '}' || ch == ']') {
            --depth;
        }
    }
    return offsets;
}

FilmEntry entryFrom(const QJsonValue& value, const SourcePlace& place) {
    FilmEntry entry;
    entry.place = place;
    if (!value.isObject()) {
        entry.problem = QStringLiteral("a film must be an object");
        return entry;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<Role> role = roleNamed(it.key());
        if (!role || *role == Role::Ignored) {
            continue;
        }
        if (!it.value().isString() && !it.value().isNull()) {
            entry.problem = QStringLiteral("the value of \"%1\" is not a text").arg(it.key());
            return entry;
        }
        valueOf(entry.film, *role) = it.value().toString();
    }
    return entry;
}

} // namespace

JsonSource::JsonSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::Error(
            QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    }
    const QByteArray text = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (document.isNull()) {
        throw platform::Error(
            QStringLiteral("%1: not valid JSON: %2")
                .arg(placesOf(path, text, {error.offset}).front().text(), error.errorString()));
    }
    const bool bareArray = document.isArray();
    if (!bareArray && !document.object().value(kFilmsKey).isArray()) {
        throw platform::Error(QStringLiteral("%1: no \"films\" array in the file").arg(path));
    }
    const QJsonArray films =
        bareArray ? document.array() : document.object().value(kFilmsKey).toArray();
    const std::vector<SourcePlace> places = placesOf(path, text, filmOffsets(text, bareArray));
    entries_.reserve(static_cast<size_t>(films.size()));
    for (qsizetype i = 0; i < films.size(); ++i) {
        const auto index = static_cast<size_t>(i);
        const SourcePlace place = index < places.size() ? places[index] : SourcePlace{path, 0, 0};
        entries_.push_back(entryFrom(films.at(i), place));
    }
}

bool JsonSource::next(FilmEntry& entry) {
    if (next_ >= entries_.size()) {
        return false;
    }
    entry = std::move(entries_[next_++]);
    return true;
}

// ---------------------------------------------------------------------------------------------

QByteArray jsonString(const QByteArray& utf8) {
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

void JsonWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(QStringLiteral("Cannot write: %1").arg(output_.errorString()));
    }
}

void JsonWriter::begin() {
    put("{\"format\": \"cinodex-catalogue\", \"version\": 1, \"films\": [");
}

void JsonWriter::write(const Film& film) {
    QByteArrayList values;
    for (const Role role : exportedRoles()) {
        values << valueOf(film, role).toUtf8();
    }
    write(values);
}

void JsonWriter::write(const QByteArrayList& utf8Values) {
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
