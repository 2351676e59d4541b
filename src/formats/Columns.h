#pragma once

#include "formats/Film.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a column of a table source (or a key of a JSON film) holds.
// Comments become the description of a film that has none; Extra is a column the catalogue has
// no field for (reported, or kept in the description with --keep-extra).
// The first four are the catalogue's fields, in the order of films::catalogueFields().
enum class Role { Title, Genre, Media, Description, Picture, Video, Comments, Extra, Ignored };

// The role a header names, in English or Russian, letter case and surrounding spaces ignored
// ("title", "Название", "Ganre", "жанр", ...); "-" names a column to ignore. Nothing for a
// header no role is known by.
std::optional<Role> roleNamed(const QString& header);

// The English name of a role, as exports write it in their header.
QString roleName(Role role);

// The roles exports write, in their order.
const std::vector<Role>& exportedRoles();

// The film's value for a role, and setting it.
QString& valueOf(Film& film, Role role);
const QString& valueOf(const Film& film, Role role);

// Roles for the columns of a header row; unknown headers are extra columns. Throws platform::Error
// when a role appears twice or no column holds the title.
std::vector<Role> rolesFromHeader(const QStringList& header);

// Roles from --columns ("title,genre,-,description"); throws platform::Error on an unknown
// name or when no column holds the title.
std::vector<Role> rolesFromList(const QString& list);
