/*
 * Turns a "Field = 'text'" expression into a Filter, which is applied two ways. In memory,
 * matches() compares a value with the text. In SQL, where() gives a condition on ?1 and
 * parameter() gives the text to bind. A trailing "*" switches both to prefix matching.
 */
#include "platform/engine/Filter.h"

#include "platform/engine/Sqlite.h"

namespace db {

namespace {

// The text between the quotes of "'text'" with doubled quotes made single; nothing when a lone
// quote ends it early or the quotes are missing.
std::optional<QString> unquoted(const QString& quotedText) {
    if (quotedText.size() < 2 || !quotedText.startsWith(QLatin1Char('\'')) ||
        !quotedText.endsWith(QLatin1Char('\''))) {
        return std::nullopt;
    }
    QString text;
    const QString inner = quotedText.mid(1, quotedText.size() - 2);
    // Inner "O''Brien" gives "O'Brien". Inner "a'b" gives nothing, since its lone quote is not
    // doubled.
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\'')) {
            if (i + 1 >= inner.size() || inner.at(i + 1) != QLatin1Char('\'')) {
                return std::nullopt;
            }
            ++i;
        }
        text.append(inner.at(i));
    }
    return text;
}

} // namespace

std::optional<Filter> Filter::parse(const QString& expression, const TableColumns& columns) {
    const QString trimmed = expression.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // No '=' at all, or nothing before it (as in "= 'x'"), is not a filter.
    if (equals <= 0) {
        return std::nullopt;
    }
    const int field = columns.fieldIndex(trimmed.left(equals).trimmed());
    const std::optional<QString> text = unquoted(trimmed.mid(equals + 1).trimmed());
    if (field < 0 || !text) {
        return std::nullopt;
    }
    return Filter(columns, field, *text);
}

Filter::Filter(const TableColumns& columns, int field, const QString& text)
    : field_(field), column_(sqlite::quoted(columns.fields.at(field))),
      prefix_(text.size() >= 2 && text.endsWith(QLatin1Char('*'))) {
    text_ = prefix_ ? text.chopped(1) : text;
}

bool Filter::matches(const QString& value) const {
    return prefix_ ? value.startsWith(text_, Qt::CaseSensitive) : value == text_;
}

QString Filter::where() const {
    // GLOB, unlike SQLite's LIKE, counts letter case, as matches() does.
    return prefix_ ? QStringLiteral("%1 GLOB ?1").arg(column_)
                   : QStringLiteral("%1 = ?1").arg(column_);
}

QString Filter::parameter() const {
    return prefix_ ? sqlite::globPrefix(text_) : text_;
}

} // namespace db
