#include "formats/Columns.h"

#include "films/Film.h"
#include "messages/Language.h"
#include "platform/core/Error.h"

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

void checkRoles(const std::vector<Role>& roles) {
    for (size_t i = 0; i < roles.size(); ++i) {
        for (size_t k = i + 1; k < roles.size(); ++k) {
            if (roles[i] == roles[k] && roles[i] != Role::Ignored && roles[i] != Role::Extra) {
                throw platform::Error(language::pick(QStringLiteral("Two columns hold the %1"),
                                                     QStringLiteral("Два столбца содержат %1"))
                                          .arg(roleName(roles[i])));
            }
        }
    }
    if (std::find(roles.begin(), roles.end(), Role::Title) == roles.end()) {
        throw platform::Error(language::pick(
            QStringLiteral("No column holds the title: name one \"title\" or \"Название\" in "
                           "the header, or map the columns with --columns"),
            QStringLiteral("Ни в одном столбце нет названия: назовите столбец «Название» или "
                           "«title» в заголовке или укажите столбцы с --columns")));
    }
}

} // namespace

std::optional<Role> roleNamed(const QString& header) {
    const QString key = header.trimmed().toLower();
    if (key == QLatin1String("-")) {
        return Role::Ignored;
    }
    const std::vector<films::FieldInfo>& fields = films::catalogueFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (key == fields[i].key || fields[i].otherNames.contains(key)) {
            return static_cast<Role>(i);
        }
    }
    for (const RoleNames& entry : kRoleNames) {
        for (const char* name : entry.names) {
            if (name && key == QString::fromUtf8(name)) {
                return entry.role;
            }
        }
    }
    return std::nullopt;
}

QString roleName(Role role) {
    const std::vector<films::FieldInfo>& fields = films::catalogueFields();
    if (static_cast<size_t>(role) < fields.size()) {
        return fields[static_cast<size_t>(role)].key;
    }
    for (const RoleNames& entry : kRoleNames) {
        if (entry.role == role) {
            return QString::fromUtf8(entry.names[0]);
        }
    }
    return QStringLiteral("-");
}

const std::vector<Role>& exportedRoles() {
    static const std::vector<Role> roles = [] {
        std::vector<Role> all;
        for (size_t i = 0; i < films::catalogueFields().size(); ++i) {
            all.push_back(static_cast<Role>(i));
        }
        all.push_back(Role::Picture);
        all.push_back(Role::Video);
        return all;
    }();
    return roles;
}

QString& valueOf(Film& film, Role role) {
    switch (role) {
    case Role::Title:
        return film.title;
    case Role::Genre:
        return film.genre;
    case Role::Media:
        return film.media;
    case Role::Description:
        return film.description;
    case Role::Picture:
        return film.picture;
    case Role::Video:
        return film.video;
    case Role::Comments:
        return film.comments;
    case Role::Extra:
    case Role::Ignored:
        break;
    }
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
        roles.push_back(roleNamed(name).value_or(Role::Extra));
    }
    checkRoles(roles);
    return roles;
}

std::vector<Role> rolesFromList(const QString& list) {
    std::vector<Role> roles;
    for (const QString& name : list.split(QLatin1Char(','))) {
        const std::optional<Role> role = roleNamed(name);
        if (!role) {
            throw platform::Error(
                language::pick(QStringLiteral("Unknown column \"%1\" in --columns"),
                               QStringLiteral("Неизвестный столбец «%1» в --columns"))
                    .arg(name));
        }
        roles.push_back(*role);
    }
    checkRoles(roles);
    return roles;
}
