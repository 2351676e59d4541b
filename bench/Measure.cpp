/*
 * Implements the timing helpers. Samples collects durations and answers nearest-rank percentiles.
 * keep() sinks read results through a volatile so they are not optimised away. The remaining
 * functions read processor time, format durations for the report, describe the machine's load, and
 * read the peak resident set from the system.
 */
#include "Measure.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <ctime>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace bench {

namespace {
// Written through a volatile, so the optimiser cannot drop reads whose results only land here.
volatile long long keptValue = 0;
} // namespace

void keep(long long value) {
    keptValue = value;
}

void Samples::add(double seconds) {
    values_.push_back(seconds);
}

void Samples::add(const Samples& more) {
    values_.insert(values_.end(), more.values_.begin(), more.values_.end());
}

// Sorts a copy, so the stored samples keep their order. The rank is ceil(fraction × count),
// clamped to 1..count. With 4 samples the median takes rank 2, the lower middle value. With 5
// samples p99 takes rank ceil(4.95) = 5, the largest. No samples give 0.
double Samples::percentile(double fraction) const {
    if (values_.empty()) {
        return 0.0;
    }
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted.at(std::clamp<size_t>(rank, 1, sorted.size()) - 1);
}

double processorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Picks the unit by magnitude, with more decimals at the small end of each unit: 1.234e-5 s prints
// as 12.3 µs, and 3.07e-3 s prints as 3.07 ms.
QString formatDuration(double seconds) {
    if (seconds < 1e-6) {
        return QStringLiteral("%1 ns").arg(seconds * 1e9, 0, 'f', 0);
    }
    if (seconds < 1e-3) {
        return QStringLiteral("%1 µs").arg(seconds * 1e6, 0, 'f', seconds < 1e-5 ? 2 : 1);
    }
    if (seconds < 1.0) {
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', seconds < 1e-2 ? 2 : 1);
    }
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
}

QString machineLoad() {
    const QString cores = QStringLiteral("%1 cores").arg(QThread::idealThreadCount());
    // The file exists on Linux; elsewhere the open fails and only the core count is reported.
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    if (!loadFile.open(QIODevice::ReadOnly)) {
        return cores;
    }
    const QString oneMinute =
        QString::fromLatin1(loadFile.readLine()).section(QLatin1Char(' '), 0, 0);
    return QStringLiteral("load average %1 on %2").arg(oneMinute, cores);
}

double peakMemoryMegabytes() {
#if defined(__unix__) || defined(__APPLE__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0); // bytes there
#else
    // ru_maxrss is in kilobytes on Linux and in bytes on macOS, hence the two divisors.
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
#endif
#else
    return 0.0;
#endif
}

} // namespace bench
