// Collection files, the plain XML (fuzz_collection_xml) or the zip (fuzz_collection_zip): the
// registry's recognition by contents, then every film read, covers unpacked and decoded as an
// import does, with the options an import may give.
#include "FormatReader.h"
#include "FuzzInput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = inputFile(data, size, CINODEX_FUZZ_FILE_NAME);
    const Format* collection = formatNamed(QStringLiteral("tc"));
    if (!collection || !collection->recognises) {
        std::abort();
    }
    const auto headSize = std::min<std::size_t>(size, static_cast<std::size_t>(kRecognitionBytes));
    (void)collection->recognises(
        path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(headSize)));
    ReadOptions options;
    options.keepExtra = size > 0 && (data[size - 1] & 1) != 0;
    options.firstGenre = size > 0 && (data[size - 1] & 2) != 0;
    readAllFilms(QStringLiteral("tc"), path, options);
    return 0;
}
