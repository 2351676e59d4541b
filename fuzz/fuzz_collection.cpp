// Collection files, the plain XML (fuzz_collection_xml) or the zip (fuzz_collection_zip): the
// recognition by contents, then every film read, covers unpacked and decoded as an import does.
#include "FuzzInput.h"
#include "cli/Collection.h"
#include "platform/services/Error.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = inputFile(data, size, CINODEX_FUZZ_FILE_NAME);
    (void)looksLikeCollection(
        path, QByteArray(reinterpret_cast<const char*>(data),
                         static_cast<qsizetype>(std::min<std::size_t>(size, 4096))));
    try {
        const std::unique_ptr<FilmSource> source = openCollection(path);
        FilmEntry entry;
        while (source->next(entry)) {
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
