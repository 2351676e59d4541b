#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The UTF-8 byte order mark: written before a UTF-8 text file that the catalogue's tools write,
// and recognised (and skipped) at the start of one they read.
inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The text with every line break (CR LF, a lone LF or a lone CR) as CR LF, the form the
// catalogue stores descriptions in. The text itself, not a copy, when it holds no other break.
QString withCrLf(const QString& text);

} // namespace platform
