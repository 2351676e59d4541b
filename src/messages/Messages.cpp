#include "messages/Messages.h"

#include "messages/Language.h"

namespace messages {

QString missingField(const QString& catalogueFolder, const QString& field) {
    return language::pick(
               QStringLiteral("%1 is not a catalogue of films: its table has no field \"%2\""),
               QStringLiteral("%1 - не каталог фильмов: в его таблице нет поля «%2»"))
        .arg(catalogueFolder, field);
}

} // namespace messages
