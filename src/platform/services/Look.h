#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace platform {

// System colours by the names the window descriptions use, taken from the desktop's palette.
QColor clBtnFace();
QColor cl3DLight();

// Fonts asked for by name at a pixel height. Where the family is missing (Verdana and MS Sans
// Serif on Linux), MS Sans Serif falls back to Liberation Sans (Arial's metrics) when installed,
// and otherwise fontconfig substitutes a face with Cyrillic glyphs (DejaVu Sans).
QFont namedFont(const QString& family, int pixelHeight, bool bold = false);

// Sets the background of an edit-like control (its base colour) and of a window or panel.
void setControlColor(QWidget* widget, const QColor& color);
void setWindowColor(QWidget* widget, const QColor& color);
void setTextColor(QWidget* widget, const QColor& color);

} // namespace platform

namespace platform {
// Places a top-level window in the middle of its screen.
void centerOnScreen(QWidget* window);
} // namespace platform
