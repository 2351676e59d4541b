#include "formats/Columns.h"

#include "platform/core/Error.h"

#include <array>
#include <utility>

namespace {

struct RoleNames {
    Role role;
    std::array<const char*, 9> names; // lower case; unused slots are null
};

// The header names accepted for each role. The first is the one exports write.
const std::array<RoleNames, 7> kRoleNames = {{
    {Role::Title, {"title", "name", "film", "название", "фильм", "заглавие", "наименование"}},
    {Role::Genre, {"genre", "ganre", "жанр", "жанры"}},
    {Role::Media, {"media", "media name", "img", "медиа", "имя файла", "имя медиа"}},
    {Role::Description,
     {"description", "info", "plot", "plot summary", "описание", "сюжет", "аннотация"}},
    {Role::Picture,
     {"picture", "cover", "image", "poster", "картинка", "обложка", "постер", "изображение"}},
    {Role::Video, {"video", "clip", "видео", "ролик", "клип"}},
    {Role::Comments, {"comments", "comment", "комментарии", "комментарий", "примечания"}},
}};

void checkRoles(const std::vector<Role>& roles) {
    for (size_t i = 0; i < roles.size(); ++i) {
        for (size_t k = i + 1; k < roles.size(); ++k) {
            if (roles[i] == roles[k] && roles[i] != Role::Ignored && roles[i] != Role::Extra) {
                throw platform::Error(
                    QStringLiteral("Two columns hold the %1").arg(roleName(roles[i])));
            }
        }
    }
    if (std::find(roles.begin(), roles.end(), Role::Title) == roles.end()) {
        throw platform::Error(
            QStringLiteral("No column holds the title: name one \"title\" or \"Название\" in "
                           "the header, or map the columns with --columns"));
    }
}

} // namespace

std::optional<Role> roleNamed(const QString& header) {
    const QString key = header.trimmed().toLower();
    if (key == QLatin1String("-")) {
        return Role::Ignored;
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
    for (const RoleNames& entry : kRoleNames) {
        if (entry.role == role) {
            return QString::fromUtf8(entry.names[0]);
        }
    }
    return QStringLiteral("-");
}

const std::vector<Role>& exportedRoles() {
    static const std::vector<Role> roles = {Role::Title,       Role::Genre,   Role::Media,
                                            Role::Description, Role::Picture, Role::Video};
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
            throw platform::Error(QStringLiteral("Unknown column \"%1\" in --columns").arg(name));
        }
        roles.push_back(*role);
    }
    checkRoles(roles);
    return roles;
}
