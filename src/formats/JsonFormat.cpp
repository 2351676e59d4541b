#include "formats/JsonFormat.h"

#include "formats/Columns.h"
#include "formats/Formats.h"
#include "formats/JsonPull.h"
#include "formats/TextEncoding.h"
#include "messages/Language.h"
#include "platform/core/Error.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace {

const QByteArray kFilmsKey = QByteArrayLiteral("films");

QString notText(const QString& key) {
    return language::pick(QStringLiteral("the value of \"%1\" is not a text"),
                          QStringLiteral("значение \"%1\" - не текст"))
        .arg(key);
}

} // namespace

JsonSource::JsonSource(const QString& path, const QString& name) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw platform::Error(language::pick(QStringLiteral("Cannot read \"%1\": %2"),
                                             QStringLiteral("Не удаётся прочитать «%1»: %2"))
                                  .arg(name, file_.errorString()));
    }
    size_ = file_.size();
    skipByteOrderMark(file_);
    parser_ = std::make_unique<JsonPull>(file_, name);
    const int start = parser_->next();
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
        for (;;) {
            if (parser_->next() != '"') {
                parser_->failExpected(language::pick(QStringLiteral("a key in quotes"),
                                                     QStringLiteral("ключ в кавычках")));
            }
            const QByteArray key = parser_->string();
            parser_->expect(':', QStringLiteral("\":\""));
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
    throw platform::Error(language::pick(QStringLiteral("%1: no \"films\" array in the file"),
                                         QStringLiteral("%1: в файле нет массива \"films\""))
                              .arg(name));
}

JsonSource::~JsonSource() = default;

std::int64_t JsonSource::done() const {
    return parser_->consumed();
}

std::int64_t JsonSource::total() const {
    return size_;
}

bool JsonSource::next(FilmEntry& entry) {
    if (finished_) {
        return false;
    }
    JsonPull& parser = *parser_;
    int byte = parser.next();
    if (!first_ && byte != ']') {
        if (byte != ',') {
            parser.failExpected(',', ']');
        }
        parser.take();
        byte = parser.next();
        if (byte == ']') {
            parser.failExpected(language::pick(QStringLiteral("a film"), QStringLiteral("фильм")));
        }
    }
    if (byte == ']') {
        // The end of the films: what follows must still be well formed.
        parser.take();
        finished_ = true;
        if (!bareArray_) {
            for (int after = parser.next(); after != '}'; after = parser.next()) {
                if (after != ',') {
                    parser.failExpected(',', '}');
                }
                parser.take();
                if (parser.next() != '"') {
                    parser.failExpected(language::pick(QStringLiteral("a key in quotes"),
                                                       QStringLiteral("ключ в кавычках")));
                }
                parser.string();
                parser.expect(':', QStringLiteral("\":\""));
                parser.skipValue();
            }
            parser.take();
        }
        if (parser.next() >= 0) {
            parser.fail(language::pick(QStringLiteral("text after the end"),
                                       QStringLiteral("текст после конца")));
        }
        return false;
    }
    first_ = false;
    entry.film = Film();
    entry.problem.clear();
    entry.place = parser.here();
    if (byte != '{') {
        parser.skipValue();
        entry.problem = language::pick(QStringLiteral("a film must be an object"),
                                       QStringLiteral("фильм должен быть объектом"));
        return true;
    }
    parser.take();
    if (parser.next() == '}') {
        parser.take();
        return true;
    }
    for (;;) {
        if (parser.next() != '"') {
            parser.failExpected(language::pick(QStringLiteral("a key in quotes"),
                                               QStringLiteral("ключ в кавычках")));
        }
        const QString key = QString::fromUtf8(parser.string());
        parser.expect(':', QStringLiteral("\":\""));
        const std::optional<Role> role = roleNamed(key);
        const int kind = parser.next();
        if (kind == '"') {
            QString value = QString::fromUtf8(parser.string());
            if (!role || *role == Role::Extra) {
                if (!value.trimmed().isEmpty()) {
                    entry.film.extras.push_back({key, value.trimmed()});
                }
            } else if (*role != Role::Ignored) {
                valueOf(entry.film, *role) = std::move(value);
            }
        } else if (kind == '{' || kind == '[') {
            parser.skipValue();
            if (role && entry.problem.isEmpty()) {
                entry.problem = notText(key);
            }
        } else {
            const QByteArray scalar = parser.scalar();
            if (role && scalar != "null" && entry.problem.isEmpty()) {
                entry.problem = notText(key);
            } else if (!role && scalar != "null") {
                entry.film.extras.push_back({key, QString::fromUtf8(scalar)});
            }
        }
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

void JsonWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
}

void JsonWriter::begin() {
    put("{\"format\": \"cinodex-catalogue\", \"version\": 1, \"films\": [");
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

// ---------------------------------------------------------------------------------------------

Format jsonFormat() {
    Format format;
    format.name = QStringLiteral("json");
    format.extensions = {QStringLiteral("json")};
    format.recognises = [](const QString&, const QByteArray& head) {
        const QByteArray start = withoutByteOrderMark(head).trimmed().left(1);
        return start == "{" || start == "[";
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return std::make_unique<JsonSource>(path, name);
    };
    format.writer = [](QIODevice& output) { return std::make_unique<JsonWriter>(output); };
    return format;
}
