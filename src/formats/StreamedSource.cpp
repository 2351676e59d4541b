/*
 * Turns running out of memory during the work into a read error naming the file.
 */
#include "formats/StreamedSource.h"

void guardMemory(const QString& name, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw platform::Error(msg::text<msg::Id::NotEnoughMemoryToRead>(name));
    }
}
