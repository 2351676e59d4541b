#pragma once

#include "platform/core/FileWriter.h"

#include <QImage>
#include <QString>
#include <cstdint>

namespace platform {

// Decodes a JPEG, PNG or bitmap file that is to become a film's picture. The picture's size is
// read from its header first: a side beyond kMaxBitmapSide (which the program could not show)
// is refused before any pixel is decoded. Throws platform::Error "<reason>" ("not a JPEG, PNG
// or BMP picture", "the picture is larger than 16384 pixels a side", or the decoder's reason).
// With `maxPixels`, a picture of more pixels than that is refused as well ("the picture has W x H
// pixels, more than N"), for sources that must stay within a memory bound.
QImage decodePicture(const QString& path, std::int64_t maxPixels = 0);

// Why the file cannot become a film's picture, judged from its header alone as decodePicture
// judges it before decoding, or empty. Reads no pixel.
QString pictureHeaderProblem(const QString& path, std::int64_t maxPixels = 0);

// The picture as the program keeps it: opaque, transparent parts laid on white.
QImage onWhite(const QImage& picture);

// Writes the picture as an uncompressed 24-bit Windows bitmap through `out`, row by row
// (transparent parts laid on white); the caller commits.
void writeBitmap24(const QImage& picture, WholeFileWriter& out);

} // namespace platform
