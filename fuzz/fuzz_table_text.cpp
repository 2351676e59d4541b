// CSV and TSV through the registry's readers: the first byte chooses the format (CSV as found by
// its contents, CSV named by --format, TSV) and the encoding, the rest is the file.
#include "FormatReader.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const Encoding encodings[] = {
        Encoding::Detect,      Encoding::Utf8,    Encoding::Windows1251, Encoding::Koi8R,
        Encoding::Windows1252, Encoding::Utf16LE, Encoding::Utf16BE};
    constexpr int kEncodings = sizeof(encodings) / sizeof(encodings[0]);
    const int choice = data[0] & 3;
    ReadOptions options;
    options.formatGiven = choice != 0;
    options.text.encoding = encodings[(data[0] >> 2) % kEncodings];
    const QString format = choice == 3 ? QStringLiteral("tsv") : QStringLiteral("csv");
    readAllFilms(format, inputFile(data + 1, size - 1, "films.csv"), options);
    return 0;
}
