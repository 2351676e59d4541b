#pragma once

#include "formats/Film.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// What a column of a table source (or a key of a JSON film) holds.
// Comments become the description of a film that has none; Extra is a column the catalogue has
// no field for (reported, or kept in the description with --keep-extra).
// The catalogue's fields come first, one role each, numbered in the order of
// films::catalogueFields() (fieldRole(i)); the first four are named for the code that treats
// them apart. The roles that are no field of the catalogue stand above every field's number.
enum class Role {
    Title,
    Genre,
    Media,
    Description,
    Picture = 1000,
    Video,
    Comments,
    Extra,
    Ignored
};

// The role of the catalogue's field number `index`, and the field a role stands for (null for
// the roles that are no field).
inline Role fieldRole(size_t index) {
    return static_cast<Role>(index);
}
const films::FieldInfo* fieldOf(Role role);

// The role a header names, in English or Russian, letter case and surrounding spaces ignored
// ("title", "Название", "Ganre", "жанр", ...); "-" names a column to ignore. Nothing for a
// header no role is known by.
std::optional<Role> roleNamed(const QString& header);

// The English name of a role, as exports write it in their header.
QString roleName(Role role);

// A role's Russian header name (the first of its names in Cyrillic), or its English one.
QString russianRoleName(Role role);

// The roles exports write, in their order.
const std::vector<Role>& exportedRoles();

// Where a role's value stands among a film's values in that order; -1 for a role exports do not
// write. (A role's number is not its place: the roles that are no field stand above them all.)
qsizetype exportedPosition(Role role);

// The film's value for a role, and setting it.
QString& valueOf(Film& film, Role role);
const QString& valueOf(const Film& film, Role role);

// Roles for the columns of a header row; unknown headers are extra columns. Throws platform::Error
// when a role appears twice or no column holds the title.
std::vector<Role> rolesFromHeader(const QStringList& header);

// The most characters (UTF-16 code units, as the catalogue counts them) a value of a role is
// read with: the field's width, or a bound of its own where the field has none. A reader holds
// no more of a value than this (and a few bytes), and refuses a longer one where it starts, so
// that memory follows the fields and not the input. With --first-genre the genre is cut to its
// first genre only later: it is read with the bound of an extra value.
std::int64_t mostCharacters(Role role, bool firstGenre);
inline constexpr std::int64_t kMostDescriptionCharacters = std::int64_t{1} << 20;
inline constexpr std::int64_t kMostPathCharacters = std::int64_t{1} << 15;
inline constexpr std::int64_t kMostExtraCharacters = std::int64_t{1} << 16; // one extra value
// A column's header name or a JSON key; the columns of a table source and the extra values of
// one film; the characters of a header row or of one film's extra names and values together.
inline constexpr std::int64_t kMostNameCharacters = 256;
inline constexpr std::int64_t kMostColumns = std::int64_t{1} << 18;
inline constexpr std::int64_t kMostExtraTotalCharacters = std::int64_t{1} << 22;

// Why a value of `length` characters is refused: "the title is longer than 100 characters
// (101)". `name` names an extra value; `severalGenres`: the genre lists several, which
// --first-genre would cut to the first.
QString tooLongProblem(Role role, std::int64_t length, bool firstGenre,
                       const QString& name = QString(), bool severalGenres = false);

// Why a film's extra values are refused as too many or too long together.
QString tooManyExtrasProblem();

// Why a value holding a control character (but for tab, line feed and carriage return) is
// refused: the catalogue's text is for people, and such a character breaks its files.
QString controlCharacterProblem(char32_t code);

// Whether a character is one of those.
inline bool isRefusedControl(char32_t code) {
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
           (code >= 0x7F && code <= 0x9F);
}

// Roles from --columns ("title,genre,-,description"); throws platform::Error on an unknown
// name or when no column holds the title.
std::vector<Role> rolesFromList(const QString& list);
