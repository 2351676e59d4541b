#include "formats/Formats.h"

// The web site: a folder of pages, style sheet, script, data files and pictures, written whole
// by cli/site/SiteExport.h. It is only exported, and never read back.
Format siteFormat() {
    Format format;
    format.name = QStringLiteral("html");
    format.extensions = {QStringLiteral("html")};
    format.writesFolder = true;
    return format;
}
