// The windows' bitmap reader.
#include "FuzzInput.h"
#include "platform/core/Error.h"
#include "platform/picture/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = inputFile(data, size, "picture.bmp");
    try {
        const QImage image = platform::readBitmap(path);
        // Reading the bottom-right pixel touches the end of the decoded data, so a size that
        // disagrees with what was stored gets exercised.
        if (!image.isNull()) {
            (void)image.pixel(image.width() - 1, image.height() - 1);
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
