// The CSV and TSV formats (TableText.h reads and writes both).

#include "formats/Formats.h"
#include "formats/TableText.h"

namespace {

// `delimiter` 0: commas, or what the header line shows when --format did not name the format.
Format tableTextFormat(const QString& name, const QStringList& extensions, char delimiter,
                       bool byteOrderMark) {
    Format format;
    format.name = name;
    format.extensions = extensions;
    format.reader = [delimiter](const QString& path, const QString& shownAs,
                                const ReadOptions& options) {
        TableTextOptions text = options.text;
        text.delimiter = delimiter != 0 ? delimiter : options.formatGiven ? ',' : '\0';
        return std::make_unique<TableTextSource>(path, shownAs, text);
    };
    format.writer = [delimiter, byteOrderMark](QIODevice& output) {
        return std::make_unique<TableTextWriter>(output, delimiter != 0 ? delimiter : ',',
                                                 byteOrderMark);
    };
    return format;
}

} // namespace

// Spreadsheets in some locales write semicolons into a .csv. Written with a byte order mark, so
// that spreadsheet programs read the UTF-8 right.
Format csvFormat() {
    return tableTextFormat(QStringLiteral("csv"), {QStringLiteral("csv")}, '\0', true);
}

Format tsvFormat() {
    return tableTextFormat(QStringLiteral("tsv"), {QStringLiteral("tsv"), QStringLiteral("tab")},
                           '\t', false);
}
