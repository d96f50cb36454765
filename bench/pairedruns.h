#ifndef PAIREDRUNS_H
#define PAIREDRUNS_H

// Paired runs for the benchmarks. The machine is shared, so a figure of one
// side alone says little: the client and its peer run in turn (the order
// alternates from pair to pair, so a drift in the machine's load hits both
// alike), each pair gives one ratio, and the median ratio is printed with
// the lowest and highest of the pairs and the goal it meets.
//
// A peer that fails must make the benchmark fail: a ratio against a peer
// that did not do the work is no ratio. Runs report failure through
// PairedRuns::fail(), which prints why and exits.

#include <QElapsedTimer>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace PairedRuns {

struct Cost
{
    double wall = 0; // seconds
    double cpu = 0;  // CPU seconds of the process that did the work
    long minorFaults = 0; // page faults of this process during measure()
};

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "benchmark failed: %s\n", what);
    std::fflush(stdout);
    std::exit(1);
}

inline double cpuSeconds(const rusage& usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double selfCpu()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

inline long selfMinorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Measures work done in this process (wall and this process's CPU).
inline Cost measure(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = selfCpu();
    const long faults = selfMinorFaults();
    work();
    Cost cost;
    cost.wall = clock.nsecsElapsed() / 1e9;
    cost.cpu = selfCpu() - cpu;
    cost.minorFaults = selfMinorFaults() - faults;
    return cost;
}

// Runs a program to its end and measures it; a program that fails (exit
// status not 0) fails the benchmark.
inline Cost runProgram(const QStringList& argv, const char* outputFile = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> storage;
    std::vector<char*> args;
    for (const QString& a : argv)
        storage.append(a.toLocal8Bit());
    for (QByteArray& a : storage)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (outputFile && !std::freopen(outputFile, "w", stdout))
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", args[0], status);
        fail("the peer program failed");
    }
    Cost cost;
    cost.wall = clock.nsecsElapsed() / 1e9;
    cost.cpu = cpuSeconds(usage);
    return cost;
}

class Ratios
{
public:
    void add(double ratio) { m_ratios.append(ratio); }
    int count() const { return m_ratios.size(); }
    double median() const
    {
        QVector<double> sorted = m_ratios;
        std::sort(sorted.begin(), sorted.end());
        const int n = sorted.size();
        if (n == 0)
            return 0;
        return n % 2 ? sorted.at(n / 2) : (sorted.at(n / 2 - 1) + sorted.at(n / 2)) / 2;
    }
    double lowest() const { return m_ratios.isEmpty() ? 0 : *std::min_element(m_ratios.begin(), m_ratios.end()); }
    double highest() const { return m_ratios.isEmpty() ? 0 : *std::max_element(m_ratios.begin(), m_ratios.end()); }

    // "what: median 0.93 (0.88-0.97 over 5 pairs), goal >= 0.90: met"
    // atLeast: the goal is a floor (a rate) rather than a ceiling (a cost).
    bool print(const char* what, double goal, bool atLeast) const
    {
        const double m = median();
        const bool met = atLeast ? m >= goal : m <= goal;
        std::printf("%-34s median %6.3f (%.3f-%.3f over %d pairs), goal %s %.2f: %s\n", what, m, lowest(),
                    highest(), count(), atLeast ? ">=" : "<=", goal, met ? "met" : "NOT met");
        std::fflush(stdout);
        return met;
    }

private:
    QVector<double> m_ratios;
};

// Runs `pairs` pairs of client and peer, in alternating order.
inline void inTurn(int pairs, const std::function<void(int)>& client, const std::function<void(int)>& peer)
{
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            client(pair);
            peer(pair);
        } else {
            peer(pair);
            client(pair);
        }
    }
}

} // namespace PairedRuns

#endif // PAIREDRUNS_H
