#ifndef BENCH_PROFILEWINDOW_H
#define BENCH_PROFILEWINDOW_H

// Lets a profiler started disabled count only the client's side of one part
// of a benchmark. With BENCH_PERF_CONTROL=ctl.fifo,ack.fifo and
// BENCH_PERF_PART naming the part (the label a benchmark gives its window:
// "download", "upload"), each window of that part writes "enable" and
// "disable" to perf's control pipe and waits for its answer, so the client's
// work is counted whole and its peers' not at all:
//
//   mkfifo ctl ack
//   export BENCH_PERF_CONTROL=ctl,ack BENCH_PERF_PART=download
//   perf record -g -D -1 --control fifo:ctl,ack -- bench_transfers 256 3 1
//
// The emulator runs beside the client in each window: report by process
// (`perf report --sort pid`). Without the two settings a window does nothing.
//
// Under callgrind (instruction counts, which a busy machine does not
// change), started with --instr-atstart=no, the part named by
// BENCH_PERF_PART alone is instrumented; the emulator is a process of its
// own and is not followed:
//
//   BENCH_PERF_PART=upload valgrind --tool=callgrind --instr-atstart=no
//       bench_transfers 32 1 0 up

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAS_CALLGRIND 1
#endif
#endif

namespace PairedRuns {

class ProfileWindow
{
public:
    explicit ProfileWindow(const char* part) : m_on(enabledFor(part)), m_callgrind(underCallgrind(part))
    {
        if (m_on)
            command("enable\n");
#ifdef BENCH_HAS_CALLGRIND
        if (m_callgrind)
            CALLGRIND_START_INSTRUMENTATION;
#endif
    }
    ~ProfileWindow()
    {
#ifdef BENCH_HAS_CALLGRIND
        if (m_callgrind)
            CALLGRIND_STOP_INSTRUMENTATION;
#endif
        if (m_on)
            command("disable\n");
    }
    ProfileWindow(const ProfileWindow&) = delete;
    ProfileWindow& operator=(const ProfileWindow&) = delete;

private:
    static bool enabledFor(const char* part)
    {
        return qgetenv("BENCH_PERF_PART") == part && qgetenv("BENCH_PERF_CONTROL").contains(',');
    }

    static bool underCallgrind(const char* part)
    {
#ifdef BENCH_HAS_CALLGRIND
        return RUNNING_ON_VALGRIND && qgetenv("BENCH_PERF_PART") == part;
#else
        Q_UNUSED(part);
        return false;
#endif
    }

    static void command(const char* text)
    {
        const QList<QByteArray> pipes = qgetenv("BENCH_PERF_CONTROL").split(',');
        const int control = ::open(pipes.at(0).constData(), O_WRONLY);
        const int ack = ::open(pipes.at(1).constData(), O_RDONLY);
        if (control < 0 || ack < 0 || ::write(control, text, std::strlen(text)) < 0) {
            std::fprintf(stderr, "profile window: cannot reach the profiler's control pipes\n");
        } else {
            char answer[8];
            (void)::read(ack, answer, sizeof answer);
        }
        if (control >= 0)
            ::close(control);
        if (ack >= 0)
            ::close(ack);
    }

    const bool m_on;
    const bool m_callgrind;
};

} // namespace PairedRuns

#endif // BENCH_PROFILEWINDOW_H
