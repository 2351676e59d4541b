#include "catalogue/MediaFiles.h"

#include "platform/services/DataRoot.h"

QString mediaFilePath(const QString& mediaName, const QString& extension) {
    // Joined as plain text, like the paths the catalogue has always used: an empty media name
    // names the files ".bmp" and ".avi", which normally do not exist.
    return platform::underDataRoot(QStringLiteral("base/img/") + mediaName + extension);
}
