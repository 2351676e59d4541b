// CSV and TSV: the first byte chooses the delimiter and the encoding, the rest is the file.
#include "FuzzInput.h"
#include "cli/TableText.h"
#include "platform/services/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char delimiters[] = {0, ',', '\t', ';'};
    static const Encoding encodings[] = {Encoding::Detect, Encoding::Utf8, Encoding::Windows1251};
    TableTextOptions options;
    options.delimiter = delimiters[data[0] & 3];
    options.encoding = encodings[(data[0] >> 2) % 3];
    const QString path = inputFile(data + 1, size - 1, "films.csv");
    try {
        TableTextSource source(path, options);
        FilmEntry entry;
        while (source.next(entry)) {
            (void)source.done();
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
