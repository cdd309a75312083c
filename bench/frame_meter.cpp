// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "frame_meter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

long long nanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The CPU time of a process, all its threads, in nanoseconds (at the
// kernel's clock-tick resolution); -1 when it cannot be read.
long long processCpu(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return -1;
    }
    char text[2048];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // Fields after the command's name, which is in parentheses and may hold
    // spaces: utime and stime are the 14th and 15th fields of the line.
    const std::string line(text);
    const size_t end = line.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    if (std::sscanf(line.c_str() + end + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) !=
        2) {
        return -1;
    }
    return static_cast<long long>((utime + stime) * (1000000000ULL / sysconf(_SC_CLK_TCK)));
}

long numberFrom(const char* variable, long fallback)
{
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// The processes that serve the window (a comma-separated list: an X server,
// or Xwayland and the compositor that shows its windows).
std::vector<long> serversFrom(const char* variable)
{
    std::vector<long> servers;
    const char* text = std::getenv(variable);
    while (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long pid = std::strtol(text, &end, 10);
        if (end == text) {
            break;
        }
        if (pid > 0) {
            servers.push_back(pid);
        }
        text = *end == ',' ? end + 1 : end;
    }
    return servers;
}

// The CPU time of all the servers, or -1 when any cannot be read.
long long serversCpu(const std::vector<long>& servers)
{
    long long total = 0;
    for (const long pid : servers) {
        const long long cpu = processCpu(pid);
        if (cpu < 0) {
            return -1;
        }
        total += cpu;
    }
    return total;
}

struct Meter {
    const char* report = std::getenv("TILEBLOOM_FRAME_METER");
    long warmup = numberFrom("TILEBLOOM_FRAME_METER_WARMUP", 200);
    long presents = numberFrom("TILEBLOOM_FRAME_METER_PRESENTS", 3000);
    std::vector<long> servers = serversFrom("TILEBLOOM_FRAME_METER_SERVER_PID");
    long count = 0;
    long long startWall = 0;
    long long startCpu = 0;
    long long startServer = 0;
};

[[noreturn]] void reportAndHold(const Meter& meter)
{
    const long long wall = nanoseconds(CLOCK_MONOTONIC) - meter.startWall;
    const long long cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - meter.startCpu;
    const long long now = meter.servers.empty() ? -1 : serversCpu(meter.servers);
    // Written whole under another name, then renamed, so that the driver
    // never reads half a report.
    const std::string partial = std::string(meter.report) + ".partial";
    if (FILE* file = std::fopen(partial.c_str(), "w")) {
        std::fprintf(file, "presents %ld\nwall_ns %lld\ncpu_ns %lld\nserver_cpu_ns %lld\n", meter.presents, wall, cpu,
                     now >= 0 && meter.startServer >= 0 ? now - meter.startServer : -1);
        std::fclose(file);
        std::rename(partial.c_str(), meter.report);
    }
    // The last frame stays on the window for the driver's capture.
    for (int i = 0; i < 600; ++i) {
        usleep(100000);
    }
    _exit(0);
}

}  // namespace

void presented()
{
    static Meter meter;
    if (meter.report == nullptr || *meter.report == '\0') {
        return;
    }
    ++meter.count;
    if (meter.count == meter.warmup) {
        meter.startServer = meter.servers.empty() ? -1 : serversCpu(meter.servers);
        meter.startCpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
        meter.startWall = nanoseconds(CLOCK_MONOTONIC);
    } else if (meter.count == meter.warmup + meter.presents) {
        reportAndHold(meter);
    }
}
