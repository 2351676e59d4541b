// The catalogue's JSON form, through the registry's JSON reader.
#include "FormatReader.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readAllFilms(QStringLiteral("json"), inputFile(data, size, "films.json"));
    return 0;
}
