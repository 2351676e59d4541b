#include "platform/core/TextRules.h"

namespace platform {

namespace {

// Whether every line break of the text is CR LF already: most stored texts are, and they need
// no copy.
bool onlyCrLfBreaks(const QString& text) {
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i] == QLatin1Char('\r') && i + 1 < size && chars[i + 1] == QLatin1Char('\n')) {
            ++i;
        } else if (chars[i] == QLatin1Char('\r') || chars[i] == QLatin1Char('\n')) {
            return false;
        }
    }
    return true;
}

} // namespace

QString withCrLf(const QString& text) {
    if (onlyCrLfBreaks(text)) {
        return text;
    }
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines;
}

} // namespace platform
