#include "ToolBench.h"

#include "Measure.h"
#include "Report.h"
#include "catalogue/FilmsTable.h"
#include "cli/Exporter.h"
#include "cli/Formats.h"
#include "cli/Importer.h"
#include "cli/TableText.h"
#include "platform/engine/Schema.h"
#include "platform/services/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace bench {

namespace {

constexpr double kExportLimitSeconds = 10.0;
constexpr double kImportLimitSeconds = 30.0;
constexpr double kImportMemoryLimitMegabytes = 300.0;

QString verdict(bool met) {
    return met ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

template <typename Work> ToolFigures measured(Work&& work) {
    ToolFigures figures;
    const double processorStart = processorSeconds();
    figures.seconds = timed(work);
    figures.processorSeconds = processorSeconds() - processorStart;
    figures.peakMegabytes = peakMemoryMegabytes();
    return figures;
}

} // namespace

QByteArray ToolFigures::toText() const {
    return QByteArray::number(seconds, 'g', 9) + ' ' +
           QByteArray::number(processorSeconds, 'g', 9) + ' ' +
           QByteArray::number(peakMegabytes, 'g', 9) + '\n';
}

ToolFigures ToolFigures::fromText(const QByteArray& text) {
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (parts.size() != 3) {
        throw platform::Error(
            QStringLiteral("Unexpected tool figures \"%1\"").arg(QString::fromUtf8(text)));
    }
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
}

ToolFigures runExport(const QString& catalogueFolder, const QString& csv) {
    return measured([&] {
        writeWholeFile(csv, [&](QIODevice& output) {
            exportFilms(catalogueFolder, output, *formatNamed(QStringLiteral("csv")), QString(),
                        QFileInfo(csv).absolutePath());
        });
    });
}

ToolFigures runImport(const QString& csv, const QString& newFolder) {
    if (!QDir().mkpath(newFolder)) {
        throw platform::Error(QStringLiteral("Cannot make %1").arg(newFolder));
    }
    db::createTable(newFolder, films::tableDefinition());
    return measured([&] {
        const ImportResult result = importFilms(
            newFolder,
            {{csv, QFileInfo(csv).absolutePath(),
              [csv] { return std::make_unique<TableTextSource>(csv, csv, TableTextOptions()); }}},
            ImportOptions());
        if (result.stopped) {
            throw platform::Error(
                QStringLiteral("The import stopped: %1").arg(result.badRows.front().reason));
        }
    });
}

void printToolReport(int films, const ToolFigures& exported, const ToolFigures& imported) {
    const QLocale locale = QLocale::c();
    say(QStringLiteral("cinodex-catalogue at N = %1 films:").arg(films));
    say(QStringLiteral("  export to CSV: %1 (processor %2; <= %3 s %4), peak memory %5 MB "
                       "(mostly the catalogue file mapped for reading)")
            .arg(formatDuration(exported.seconds), formatDuration(exported.processorSeconds))
            .arg(kExportLimitSeconds)
            .arg(verdict(exported.seconds <= kExportLimitSeconds))
            .arg(locale.toString(exported.peakMegabytes, 'f', 0)));
    say(QStringLiteral("  import from CSV: %1 (processor %2; <= %3 s %4), peak memory %5 MB "
                       "(<= %6 MB %7)")
            .arg(formatDuration(imported.seconds), formatDuration(imported.processorSeconds))
            .arg(kImportLimitSeconds)
            .arg(verdict(imported.seconds <= kImportLimitSeconds))
            .arg(locale.toString(imported.peakMegabytes, 'f', 0))
            .arg(kImportMemoryLimitMegabytes)
            .arg(verdict(imported.peakMegabytes <= kImportMemoryLimitMegabytes)));
}

} // namespace bench
