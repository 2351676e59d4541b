#pragma once

#include <QString>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds that `work` takes.
template <typename Work> double timed(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds this process has used so far, all threads.
double processorSeconds();

// Durations of repeated runs of one operation, in seconds.
class Samples {
public:
    void add(double seconds);
    void add(const Samples& more);
    const std::vector<double>& values() const { return values_; }
    bool empty() const { return values_.empty(); }
    double median() const { return percentile(0.5); }
    double p99() const { return percentile(0.99); }
    // Nearest-rank percentile; `fraction` in (0, 1].
    double percentile(double fraction) const;

private:
    std::vector<double> values_;
};

// Times `work` on the wall clock into `wall` and in processor time into `processor`: on a busy
// machine the wall clock also counts the waits for a core, the processor time does not.
template <typename Work> void timedTwice(Work&& work, Samples& wall, Samples& processor) {
    const double processorStart = processorSeconds();
    wall.add(timed(work));
    processor.add(processorSeconds() - processorStart);
}

// Keeps values that were read from being thrown away unread by the optimiser.
void keep(long long value);

// "812 ns", "12.4 µs", "3.07 ms", "1.24 s".
QString formatDuration(double seconds);

// "load average 1.23 on 2 cores" where the system tells its load; the cores alone elsewhere.
// Wall-clock figures taken on a busy machine are that much slower, bare and engine alike.
QString machineLoad();

// The largest resident set this process has had so far, in megabytes (0 where unknown).
double peakMemoryMegabytes();

} // namespace bench
