#pragma once

#include "platform/core/TextRules.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The encodings a text source may be in.
enum class Encoding { Detect, Utf8, Windows1251 };

// "utf-8"/"utf8" and "windows-1251"/"cp1251" (any letter case); nothing for another name.
std::optional<Encoding> encodingNamed(const QString& name);

// The encoding of a file from its first bytes: UTF-8 when they start with its byte order mark or
// are valid UTF-8 (a sequence cut by the end of the sample counts as valid), Windows-1251
// otherwise.
Encoding detectEncoding(const QByteArray& head);

// Index of the first byte that is not valid UTF-8, or -1 when all are.
qsizetype firstInvalidUtf8(const QByteArray& bytes);

// The bytes decoded; nothing when they are not valid in that encoding.
std::optional<QString> decodeText(const QByteArray& bytes, Encoding encoding);

using platform::kUtf8Bom;
