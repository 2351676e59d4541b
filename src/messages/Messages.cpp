/*
 * Words the missing-field message through its catalogue entry, folder first, then field.
 */
#include "messages/Messages.h"

#include "messages/Catalogue.h"

namespace messages {

QString missingField(const QString& catalogueFolder, const QString& field) {
    return msg::text<msg::Id::MissingField>(catalogueFolder, field);
}

} // namespace messages
