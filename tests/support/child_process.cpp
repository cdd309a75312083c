// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

// POSIX has the program declare it; glibc's <unistd.h> declares it too,
// but only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

// Builds the child's environment from this process's own, leaving out SDL_ variables and the two
// display variables, so that a desktop session reaches the child only when the overrides name it.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // "SDL_" is compared as a bare prefix, so it drops a whole family of names, while the
        // other two include the equals sign and match one exact name each.
        if (std::strncmp(*entry, "SDL_", 4) != 0 && std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        std::string& entry = entries.emplace_back(name);
        entry += '=';
        entry += value;
    }
    return entries;
}

// The result points into the given strings, which must outlive it and stay unchanged until execve.
// The null at the end is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options)
{
    // Everything the child needs is prepared before fork, so that the child
    // only calls async-signal-safe functions.
    std::vector<std::string> argvStrings{TILEBLOOM_TEST_LAUNCHER};
    // The executable follows whatever the launcher macro put in the braces; with nothing there, it
    // becomes argv[0] itself.
    argvStrings.push_back(options.executable.string());
    argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envStrings = childEnvironment(options.environment);
    std::vector<char*> argv = pointers(argvStrings);
    std::vector<char*> envp = pointers(envStrings);
    const std::string workingDirectory = options.workingDirectory.string();
    const std::string errorPath = options.standardError.empty() ? "/dev/null" : options.standardError.string();
    const bool errorsOnOutput = options.errorsOnOutput;
    const int closedStream = options.closedStream;

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::abort();
    }
    // Limits set between fork and execve carry over to the new program and leave this process's
    // own limits alone.
    const rlimit fileSize{ChildProcess::kFileSizeLimit, ChildProcess::kFileSizeLimit};
    const rlimit noCore{0, 0};
    child = fork();
    if (child == 0) {
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_CORE, &noCore);
        dup2(pipeEnds[1], STDOUT_FILENO);
        if (errorsOnOutput) {
            dup2(pipeEnds[1], STDERR_FILENO);
        } else {
            const int errorFile = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errorFile, STDERR_FILENO);
        }
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
            // _exit, unlike exit, neither runs the parent's exit handlers nor flushes its copied
            // stdio buffers into the pipe.
            _exit(126);
        }
        // This comes after the redirections because open takes the lowest free descriptor: a
        // stream closed earlier could be filled again by one of the files opened above.
        if (closedStream >= 0) {
            close(closedStream);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end of its own, read would never report the end of the output.
    close(pipeEnds[1]);
    output = pipeEnds[0];
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    // Started last, when child is already set. The thread gets its own copies of the path and the
    // bound, so options need not outlive the constructor.
    if (!options.workingDirectory.empty()) {
        watcher = std::thread(&ChildProcess::watchWrites, this, options.workingDirectory, options.writeBound);
    }
}

ChildProcess::~ChildProcess()
{
    // The watcher is joined first, so that the rest can use status and boundReached without the
    // lock and no second kill can follow the reaping below.
    stopWatching = true;
    if (watcher.joinable()) {
        watcher.join();
    }
    if (!status && child > 0) {
        kill(child, SIGKILL);
        int ignored = 0;
        waitpid(child, &ignored, 0);
    }
    if (output >= 0) {
        close(output);
    }
    if (boundReached && !boundReported) {
        ADD_FAILURE() << *boundReached;
    }
}

// Runs on the watcher thread and counts the directory afresh at each look, so files that were
// there before the child started count too.
void ChildProcess::watchWrites(const std::filesystem::path& directory, WriteBound bound)
{
    while (!stopWatching) {
        std::size_t frames = 0;
        std::uintmax_t bytes = 0;
        std::error_code error;
        // Files come and go while the child runs: whatever cannot be read
        // now is counted at the next look.
        for (auto entry = std::filesystem::recursive_directory_iterator(directory, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            std::error_code sizeError;
            const std::uintmax_t size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
            bytes += sizeError ? 0 : size;
            const std::string name = entry->path().filename().string();
            frames += name.rfind("SDL_window", 0) == 0 && entry->path().extension() == ".bmp" ? 1 : 0;
        }
        // The bound itself is allowed: with the default of 16 frames, the 17th gets the child
        // killed.
        if (frames > bound.frames || bytes > bound.bytes) {
            std::lock_guard<std::mutex> lock(reaping);
            if (!status) {
                kill(child, SIGKILL);
                boundReached = "the program wrote " + std::to_string(frames) + " frames, " + std::to_string(bytes) +
                               " bytes, into " + directory.string() + ", more than a test lets it write (" +
                               std::to_string(bound.frames) + " frames, " + std::to_string(bound.bytes) +
                               " bytes): it was killed";
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<std::string> ChildProcess::writeBoundReached()
{
    std::lock_guard<std::mutex> lock(reaping);
    return boundReached;
}

// Appends one read of at most 4096 bytes to pending and returns true, or returns false once the
// deadline passes or the output ends. An interrupted poll or a failed read goes round again, still
// under the same deadline.
bool ChildProcess::fill(std::chrono::steady_clock::time_point deadline)
{
    while (!outputEnded) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // The cast drops fractions, so 0.9 ms left counts as 0 and ends the wait.
        if (left.count() <= 0) {
            return false;
        }
        pollfd waiting{output, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got > 0) {
            pending.append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got == 0) {
            outputEnded = true;
        }
    }
    return false;
}

// With "ab\ncd" pending, this returns "ab" and keeps "cd" for the next call. One deadline covers
// all the reads that a line takes, and an unfinished last line stays for readRest.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        if (!fill(deadline)) {
            return std::nullopt;
        }
    }
}

// After a timeout this still returns what has arrived. The swap empties pending, so no later call
// returns the same bytes.
std::string ChildProcess::readRest(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    std::string rest;
    rest.swap(pending);
    return rest;
}

void ChildProcess::closeOutput()
{
    if (output >= 0) {
        close(output);
        output = -1;
        // Keeps fill from polling a closed descriptor; lines already in pending can still be read.
        outputEnded = true;
    }
}

void ChildProcess::sendSignal(int signal)
{
    // Once the child has been reaped, the system may give its process id to another process.
    if (!status) {
        kill(child, signal);
    }
}

// Looks before it checks the deadline, so a timeout of zero still gets one look. The status is
// kept, and later calls return it at once.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status) {
        int raw = 0;
        rusage usage{};
        {
            std::lock_guard<std::mutex> lock(reaping);
            // Reaping and setting status happen under one lock, so the watcher sees either a child
            // it may still signal or a status that stops it.
            if (wait4(child, &raw, WNOHANG, &usage) == child) {
                status = raw;
                peakResident = usage.ru_maxrss;
            }
        }
        // The watcher records a bound only while status is empty, so boundReached can no longer
        // change here and is read without the lock.
        if (status) {
            // Said first, when the test hears of the kill: it explains what
            // the test sees next.
            if (boundReached && !boundReported) {
                ADD_FAILURE() << *boundReached;
                boundReported = true;
            }
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

// Not a mere query: it may reap the child and report a reached bound as a test failure.
bool ChildProcess::isRunning()
{
    return !waitForExit(std::chrono::milliseconds(0));
}

std::string describeWaitStatus(int status)
{
    // On Linux a child that ends with 127 gives the raw status 32512 (127 * 256), shown here as
    // "exit status 127".
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}
