// Files of other film catalogue programs, each target one format (CINODEX_FUZZ_FORMAT): the
// registry's recognition by contents, the refusal of look-alikes it does not read, then every
// film read with the options an import may give.
#include "FormatReader.h"
#include "FuzzInput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = inputFile(data, size, CINODEX_FUZZ_FILE_NAME);
    const QString name = QStringLiteral(CINODEX_FUZZ_FORMAT);
    const Format* format = formatNamed(name);
    if (!format || !format->recognises) {
        std::abort();
    }
    const auto headSize = std::min<std::size_t>(size, static_cast<std::size_t>(kRecognitionBytes));
    (void)format->recognises(
        path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(headSize)));
    try {
        (void)formatOfSource(path);
    } catch (const platform::Error&) {
    }
    ReadOptions options;
    options.keepExtra = size > 0 && (data[size - 1] & 1) != 0;
    options.firstGenre = size > 0 && (data[size - 1] & 2) != 0;
    readAllFilms(name, path, options);
    return 0;
}
