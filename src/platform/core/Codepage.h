#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The text in the Windows-1251 code page, byte for byte; nothing when it holds a character the
// code page does not have. Built in, so that it does not depend on the ICU data a Qt build may
// lack.
std::optional<QByteArray> toWindows1251(const QString& text);

// The Windows-1251 bytes as text; nothing when they hold the one byte the code page leaves
// unassigned (0x98).
std::optional<QString> fromWindows1251(const QByteArray& bytes);

} // namespace platform
