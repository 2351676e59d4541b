/*
 * Maps column headers to roles, and roles back to names, export positions and film members. A role
 * whose number is below the count of films::catalogueFields() is that field's index and is read
 * through fieldOf; the other roles come from kRoleNames or a switch. roleNamed builds one lookup
 * table, on first use, from both sources. rolesFromHeader and rolesFromList turn a header row or a
 * --columns list into roles, which checkRoles then tests for repeats and for a title column. The
 * remaining helpers give each role's character bound and the texts of the reports that refuse a
 * value.
 */
#include "formats/Columns.h"

#include "films/Film.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <utility>

namespace {

struct RoleNames {
    Role role;
    std::array<const char*, 9> names; // lower case; unused slots are null
};

// The catalogue's fields are the first roles, in the table's order: their names are in the
// films domain's table of fields. These are the header names of the other roles; the first is
// the one exports write.
const std::array<RoleNames, 3> kRoleNames = {{
    {Role::Picture,
     {"picture", "cover", "image", "poster", "картинка", "обложка", "постер", "изображение"}},
    {Role::Video, {"video", "clip", "видео", "ролик", "клип"}},
    {Role::Comments, {"comments", "comment", "комментарии", "комментарий", "примечания"}},
}};

// What a role's values are called in a report: "the title", "the value of \"year\"".
QString roleLabel(Role role, const QString& name) {
    // Roles with a fixed label are answered here; Extra and Ignored are named by their column's
    // name.
    switch (role) {
    case Role::Title:
        return msg::text<msg::Id::TheTitle>();
    case Role::Genre:
        return msg::text<msg::Id::TheGenre>();
    case Role::Media:
        return msg::text<msg::Id::TheMediaName>();
    case Role::Description:
        return msg::text<msg::Id::TheDescription>();
    case Role::Comments:
        return msg::text<msg::Id::TheComments>();
    case Role::Picture:
        return msg::text<msg::Id::ThePictureSName>();
    case Role::Video:
        return msg::text<msg::Id::TheClipSName>();
    case Role::Extra:
    case Role::Ignored:
        return msg::text<msg::Id::TheValueOf>(name);
    default:
        break;
    }
    // A field added to the catalogue later is named by its label.
    if (const films::FieldInfo* field = fieldOf(role)) {
        return msg::inRunLanguage(QStringLiteral("the ") + field->englishLabel,
                                  field->russianLabel);
    }
    return {};
}

// Each role counts in one slot: a field role in its own number, the others just after the fields.
// With 10 fields Picture takes slot 10, Video 11, Comments 12, Extra 13 and Ignored 14, so the
// vector has 15 slots however many columns there are.
void checkRoles(const std::vector<Role>& roles) {
    // Counted by role: a source may have hundreds of thousands of columns.
    const size_t fieldCount = films::catalogueFields().size();
    const auto slot = [&](Role role) {
        return fieldOf(role)
                   ? static_cast<size_t>(role)
                   : fieldCount + static_cast<size_t>(role) - static_cast<size_t>(Role::Picture);
    };
    std::vector<int> seen(slot(Role::Ignored) + 1);
    for (const Role role : roles) {
        // Ignored and Extra may repeat; any other role seen a second time is refused, named by its
        // label.
        if (role != Role::Ignored && role != Role::Extra && ++seen[slot(role)] > 1) {
            throw platform::Error(
                msg::text<msg::Id::TwoColumnsHoldThe>(roleLabel(role, roleName(role))));
        }
    }
    // The title is checked after the repeats, so a list with two genres and no title reports the
    // genres.
    if (std::find(roles.begin(), roles.end(), Role::Title) == roles.end()) {
        throw platform::Error(msg::text<msg::Id::NoColumnHoldsTheTitle>());
    }
}

} // namespace

// A role's number is its field's index; any number at or past the field count gives null.
const films::FieldInfo* fieldOf(Role role) {
    const std::vector<films::FieldInfo>& fields = films::catalogueFields();
    const auto index = static_cast<size_t>(role);
    return index < fields.size() ? &fields[index] : nullptr;
}

std::optional<Role> roleNamed(const QString& header) {
    // Case and outer spaces are dropped before the lookup; "-" is checked first and never enters
    // the table.
    const QString key = header.trimmed().toLower();
    if (key == QLatin1String("-")) {
        return Role::Ignored;
    }
    // Looked up by hash: every column of a header and every key of a JSON film asks.
    static const QHash<QString, Role> known = [] {
        QHash<QString, Role> names;
        // The first role a name is met with keeps it.
        const auto add = [&](const QString& name, Role role) {
            if (!names.contains(name)) {
                names.insert(name, role);
            }
        };
        const std::vector<films::FieldInfo>& fields = films::catalogueFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            add(fields[i].key, fieldRole(i));
            for (const QString& other : fields[i].otherNames) {
                add(other, fieldRole(i));
            }
        }
        for (const RoleNames& entry : kRoleNames) {
            for (const char* name : entry.names) {
                if (name) {
                    add(QString::fromUtf8(name), entry.role);
                }
            }
        }
        return names;
    }();
    const auto found = known.constFind(key);
    if (found != known.constEnd()) {
        return *found;
    }
    return std::nullopt;
}

// A field answers with its key, another role with its first name in kRoleNames; Extra and Ignored
// have no entry there and come out as "-".
QString roleName(Role role) {
    if (const films::FieldInfo* field = fieldOf(role)) {
        return field->key;
    }
    for (const RoleNames& entry : kRoleNames) {
        if (entry.role == role) {
            return QString::fromUtf8(entry.names[0]);
        }
    }
    return QStringLiteral("-");
}

// Takes the field's other names, then the table's names, and returns the first holding a Cyrillic
// letter: for Picture the first four names are Latin, so "картинка" is chosen.
QString russianRoleName(Role role) {
    const auto cyrillic = [](const QString& name) {
        return std::any_of(name.begin(), name.end(),
                           [](QChar ch) { return ch.script() == QChar::Script_Cyrillic; });
    };
    QStringList names;
    if (const films::FieldInfo* field = fieldOf(role)) {
        names = field->otherNames;
    }
    for (const RoleNames& entry : kRoleNames) {
        if (entry.role == role) {
            for (const char* name : entry.names) {
                if (name) {
                    names << QString::fromUtf8(name);
                }
            }
        }
    }
    const auto found = std::find_if(names.cbegin(), names.cend(), cyrillic);
    return found != names.cend() ? *found : roleName(role);
}

// Every catalogue field in table order, then Picture and Video; Comments, Extra and Ignored are
// never exported.
const std::vector<Role>& exportedRoles() {
    static const std::vector<Role> roles = [] {
        std::vector<Role> all;
        for (size_t i = 0; i < films::catalogueFields().size(); ++i) {
            all.push_back(fieldRole(i));
        }
        all.push_back(Role::Picture);
        all.push_back(Role::Video);
        return all;
    }();
    return roles;
}

// A linear search of that list: with 10 fields Picture stands at 10, while its role number is
// 1000.
qsizetype exportedPosition(Role role) {
    const std::vector<Role>& roles = exportedRoles();
    const auto found = std::find(roles.begin(), roles.end(), role);
    return found == roles.end() ? -1 : static_cast<qsizetype>(found - roles.begin());
}

QString& valueOf(Film& film, Role role) {
    if (const films::FieldInfo* field = fieldOf(role)) {
        return film.*field->value;
    }
    switch (role) {
    case Role::Picture:
        return film.picture;
    case Role::Video:
        return film.video;
    case Role::Comments:
        return film.comments;
    default:
        break;
    }
    // Any other role gets one shared static string, emptied on each call, so whatever is assigned
    // through it is gone by the next such call.
    static QString ignored;
    ignored.clear();
    return ignored;
}

const QString& valueOf(const Film& film, Role role) {
    return valueOf(const_cast<Film&>(film), role);
}

std::vector<Role> rolesFromHeader(const QStringList& header) {
    std::vector<Role> roles;
    for (const QString& name : header) {
        // An unknown header becomes Extra, so a header row fails only on a repeated role or a
        // missing title.
        roles.push_back(roleNamed(name).value_or(Role::Extra));
    }
    checkRoles(roles);
    return roles;
}

std::vector<Role> rolesFromList(const QString& list) {
    std::vector<Role> roles;
    // Each name is trimmed and lower-cased by roleNamed, so "Title, Genre" works as well as
    // "title,genre".
    for (const QString& name : list.split(QLatin1Char(','))) {
        const std::optional<Role> role = roleNamed(name);
        if (!role) {
            throw platform::Error(msg::text<msg::Id::UnknownColumnInColumns>(name));
        }
        roles.push_back(*role);
    }
    checkRoles(roles);
    return roles;
}

std::int64_t mostCharacters(Role role, bool firstGenre) {
    // With --first-genre the genre takes the extra-value bound, checked before the field width
    // applies.
    if (role == Role::Genre && firstGenre) {
        return kMostExtraCharacters;
    }
    if (const films::FieldInfo* field = fieldOf(role)) {
        // A field with a width of 0 or less falls back to the description bound.
        return field->width > 0 ? field->width : kMostDescriptionCharacters;
    }
    switch (role) {
    case Role::Comments:
        return kMostDescriptionCharacters;
    case Role::Picture:
    case Role::Video:
        return kMostPathCharacters;
    case Role::Extra:
        return kMostExtraCharacters;
    default:
        break;
    }
    // Ignored and any role without a bound of its own give 0.
    return 0;
}

QString tooLongProblem(Role role, std::int64_t length, bool firstGenre, const QString& name,
                       bool severalGenres) {
    const QString what = roleLabel(role, name);
    QString problem = msg::text<msg::Id::IsLongerThanCharacters>(
        what, mostCharacters(role == Role::Ignored ? Role::Extra : role, firstGenre), length);
    // The --first-genre hint is added only for a genre listing several when that option is off.
    if (role == Role::Genre && severalGenres && !firstGenre) {
        problem += msg::text<msg::Id::FirstGenreKeepsTheFirst>();
    }
    return problem;
}

QString tooManyExtrasProblem() {
    return msg::text<msg::Id::TheFilmHasMoreThan>(kMostColumns, kMostExtraTotalCharacters);
}

QString controlCharacterProblem(char32_t code) {
    // The code point is written with at least four upper-case hex digits: 0x1B gives "001B".
    return msg::text<msg::Id::AControlCharacterUIn>(
        QStringLiteral("%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper());
}
