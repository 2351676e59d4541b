#pragma once

#include "films/Film.h"
#include "platform/engine/Schema.h"

// The catalogue's one table as the program defines it: the films, browsed by title.
namespace films {

inline const QString kTableName = QStringLiteral("Films");
inline const QString kTitleIndex = QStringLiteral("NameID");

inline db::TableDef tableDefinition() {
    db::TableDef def;
    def.name = kTableName;
    for (const FieldInfo& field : catalogueFields()) {
        def.fields.push_back({field.stored, field.width});
    }
    def.indexes = {{kTitleIndex, kTitleField}};
    def.filterFields = {kGenreField};
    return def;
}

} // namespace films
