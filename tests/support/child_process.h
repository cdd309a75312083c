// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The built program run as a child process, with its standard output on a
// pipe so that a test sees each line when the program flushes it, not when
// it exits. The test build's launcher, if it has one (an emulator for a
// cross-built program), starts it.
//
// What the child may write is bounded: a program that never ends on the
// dummy driver would save frames until the disk is full. While it runs, its
// working directory is watched; once it holds more saved frames or more
// bytes than the bound, the child is killed and the test fails with a
// message saying so. No single file of the child may grow past
// kFileSizeLimit (the system stops the child), and it writes no core file.
class ChildProcess {
public:
    struct WriteBound {
        // A test that waits for a few frames finds about four.
        std::size_t frames = 16;
        std::uintmax_t bytes = std::uintmax_t{48} << 20;
    };
    static constexpr std::uintmax_t kFileSizeLimit = std::uintmax_t{32} << 20;

    struct Options {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::filesystem::path workingDirectory;
        // Set in the child on top of this process's environment, from which
        // every SDL_ variable is removed first.
        std::map<std::string, std::string> environment;
        // Where the child's standard error goes; /dev/null when empty.
        std::filesystem::path standardError;
        // Standard error joins standard output on the pipe instead, as 2>&1 does.
        bool errorsOnOutput = false;
        // A standard stream (0, 1 or 2) left closed in the child, as 2>&-
        // does; -1 for none.
        int closedStream = -1;
        // What the child may leave in its working directory.
        WriteBound writeBound{};
    };

    explicit ChildProcess(const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next complete line of standard output, without its line break,
    // or nothing when none arrives in time or the output has ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // Everything written to standard output that has not been read yet,
    // waiting for the end of the output.
    std::string readRest(std::chrono::milliseconds timeout);

    // Closes this end of the output pipe: the child's next write to it finds
    // that its reader has gone.
    void closeOutput();

    void sendSignal(int signal);

    // Waits for the child to end and gives its raw wait status, or nothing
    // when it is still running after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    bool isRunning();

    // The child's process id.
    [[nodiscard]] pid_t pid() const { return child; }

    // The child's peak resident memory in KiB, once it has been waited for.
    [[nodiscard]] long peakResidentKiB() const { return peakResident; }

    // Why the child was killed for what it wrote, if it was.
    std::optional<std::string> writeBoundReached();

private:
    bool fill(std::chrono::steady_clock::time_point deadline);
    void watchWrites(const std::filesystem::path& directory, WriteBound bound);

    pid_t child = -1;
    // Guards the child's reaping against the watcher's kill, so that the
    // watcher never signals a process id that has been reaped.
    std::mutex reaping;
    std::optional<std::string> boundReached;
    bool boundReported = false;
    std::atomic<bool> stopWatching{false};
    std::thread watcher;
    int output = -1;
    bool outputEnded = false;
    std::string pending;
    std::optional<int> status;
    long peakResident = 0;
};

// Human-readable form of a wait status, for failure messages.
std::string describeWaitStatus(int status);
