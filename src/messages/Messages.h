#pragma once

#include <QString>

// Messages that more than one part of the companion gives, worded once.
namespace messages {

// A catalogue whose films table lacks one of the catalogue's fields (a table made by another
// tool): every command refuses it, naming the field, and writes nothing.
QString missingField(const QString& catalogueFolder, const QString& field);

} // namespace messages
