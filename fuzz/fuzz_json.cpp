// The catalogue's JSON form.
#include "FuzzInput.h"
#include "cli/JsonFormat.h"
#include "platform/services/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = inputFile(data, size, "films.json");
    try {
        JsonSource source(path);
        FilmEntry entry;
        while (source.next(entry)) {
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
