#pragma once

#include "platform/core/Error.h"

#include <QImage>
#include <QString>

namespace platform {

// readBitmap()'s error for a name that holds no file to read at all: nothing there, a folder, a
// pipe, a device, a file this user may not read, a file of no bytes. Its message is the one
// readBitmap() gives such a name; a window that shows pictures may take it for "no picture"
// where a damaged bitmap is an error.
class UnreadablePicture : public Error {
public:
    using Error::Error;
};

// The largest width or height a bitmap may declare; anything larger is refused before memory
// is set aside for it.
constexpr int kMaxBitmapSide = 16384;

// Reads a Windows bitmap file: 1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed, run-length
// encoded (8 and 4 bits) or with bit masks (16 and 32 bits), with any of the usual header
// versions. The headers are checked against each other and against the file's size before
// anything else is read, and only the bytes a bitmap of the declared size needs are read, so a
// huge or damaged file costs no more than the picture it claims to be.
//
// A file that is empty, is not a bitmap, declares a size beyond kMaxBitmapSide, or whose pixel
// data is incomplete or runs outside the picture throws platform::Error("Bitmap image is not
// valid"). A name that holds no readable plain file throws UnreadablePicture: "Bitmap image is
// not valid" for an empty file, a folder, a pipe, a device or a file that may not be read,
// `Cannot open file "<path>". <reason>` for a name with nothing there. A pipe or a device is
// never read from, and opening one never waits. A picture too large for the memory at hand
// throws notEnoughMemoryText().
// Every pixel of the image returned comes from the file (pixels a run-length encoded bitmap
// skips take its first palette colour).
QImage readBitmap(const QString& path);

// The text of the error for a picture too large for the memory at hand.
QString notEnoughMemoryText(const QString& path);

} // namespace platform
