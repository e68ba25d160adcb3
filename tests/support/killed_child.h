// A forked child that writes what it did to a pipe until the test kills it with SIGKILL: the kill
// tests of the store and of the game's payments read what the child acknowledged before it died.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace jl::test {

class KilledChild {
public:
    // Forks a child that runs body(writeFd) and must not return (it ends with _exit). False when the
    // pipe or the fork fails.
    template <class Body>
    bool start(Body&& body) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            body(fds[1]);
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        return true;
    }
    ~KilledChild() {
        if (pid_ > 0) kill();
    }

    // Appends what the child writes within timeoutMs to out(); false when nothing came or it ended.
    bool drain(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) return false;
        out_.append(chunk, size_t(n));
        return true;
    }
    void drainUntil(std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            drain(int(left.count()));
        }
    }
    // SIGKILL, then what it wrote before it died; returns its wait status.
    int kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (drain(1000)) {
        }
        ::close(fd_);
        fd_ = -1;
        return status;
    }

    const std::string& out() const { return out_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string out_;
};

}  // namespace jl::test
