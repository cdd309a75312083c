#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The built program run as a child process, with its standard output on a
// pipe so that a test sees each line when the program flushes it, not when
// it exits.
class ChildProcess {
public:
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

    // The child's peak resident memory in KiB, once it has been waited for.
    long peakResidentKiB() const { return peakResident; }

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t child = -1;
    int output = -1;
    bool outputEnded = false;
    std::string pending;
    std::optional<int> status;
    long peakResident = 0;
};

// Human-readable form of a wait status, for failure messages.
std::string describeWaitStatus(int status);
