#pragma once

#include "platform/engine/Schema.h"

// The catalogue's one table as the program defines it: the films, browsed by title.
namespace films {

inline const QString kTableName = QStringLiteral("Films");
inline const QString kTitleIndex = QStringLiteral("NameID");

// Field widths: the most a title, genre or media name holds; the description is unbounded.
inline db::TableDef tableDefinition() {
    db::TableDef def;
    def.name = kTableName;
    def.fields = {{QStringLiteral("Name"), 100},
                  {QStringLiteral("Ganre"), 50},
                  {QStringLiteral("Img"), 64},
                  {QStringLiteral("Info"), 0}};
    def.indexes = {{kTitleIndex, QStringLiteral("Name")}};
    def.filterFields = {QStringLiteral("Ganre")};
    return def;
}

} // namespace films
