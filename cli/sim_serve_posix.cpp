// Serving a simulator on a POSIX pseudo-terminal (the framing is sim_server.cpp).
#include "cli/sim_server.hpp"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "cli/detail/line_baud_linux.hpp"
#include "host/serial/pty.hpp"
#include "host/serial/virtual_adapters.hpp"

namespace qelva::cli {

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

// SIGINT and SIGTERM are blocked except while waiting for input, so a stop
// is seen at once by ppoll and never in the middle of an answer.
class StopSignals {
public:
    StopSignals() {
        stop_requested = 0;
        struct sigaction action{};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &old_int_);
        ::sigaction(SIGTERM, &action, &old_term_);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &block, &waiting_mask_);
        old_mask_ = waiting_mask_;
        sigdelset(&waiting_mask_, SIGINT);
        sigdelset(&waiting_mask_, SIGTERM);
    }
    ~StopSignals() {
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        ::sigaction(SIGINT, &old_int_, nullptr);
        ::sigaction(SIGTERM, &old_term_, nullptr);
    }
    const sigset_t* waiting_mask() const { return &waiting_mask_; }
private:
    struct sigaction old_int_{};
    struct sigaction old_term_{};
    sigset_t old_mask_{};
    sigset_t waiting_mask_{};
};

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Answers to whatever has arrived on `master` by now, in order.
std::expected<std::vector<std::uint8_t>, std::string> answers_to_waiting_requests(int master, RequestFramer& framer) {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[512];
    while (true) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) return out;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Nothing to read after all, or the host closed the line meanwhile.
        if (n < 0 && (errno == EAGAIN || errno == EIO)) return out;
        if (n < 0) return std::unexpected("reading requests failed: " + std::string(std::strerror(errno)));
        if (n == 0) return out;
        auto answer = framer.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        out.insert(out.end(), answer.begin(), answer.end());
    }
}

}  // namespace

std::expected<void, std::string> serve_sim(sim::Sim& sim, const SimServeOptions& options) {
    StopSignals signals;
    auto pty = serial::open_pseudo_terminal();
    if (!pty) return std::unexpected("cannot open a pseudo-terminal: " + pty.error().message);

    serial::VirtualAdapter adapter{options.adapter_name, pty->slave_path,
                                   "SIM" + std::to_string(::getpid()), 0};
    serial::AdapterRegistration registration;
    if (auto registered = serial::register_adapter(adapter); registered) {
        registration = std::move(*registered);
    } else {
        // The terminal still works by its path; only `ports` will not list it.
        std::fprintf(stderr, "qelva sim: not listed as an adapter: %s\n", registered.error().message.c_str());
    }

    if (options.ready) options.ready(pty->slave_path);

    const int master = pty->master.get();
    const int line = pty->slave_keeper.get();
    RequestFramer framer(sim);
    std::uint8_t buffer[512];
    // When the request being collected began to arrive, and its size so far:
    // a paced answer is complete one wire time of request and answer later.
    std::chrono::steady_clock::time_point request_began{};
    std::size_t request_bytes = 0;
    std::set<std::vector<std::uint8_t>> answered_before;
    // While cut, the line's speed is this mark; a host that opens the line sets its own.
    constexpr std::uint32_t cut_mark = 50;
    bool cut = false;
    bool was_cut = false;

    while (stop_requested == 0) {
        const std::uint32_t baud = detail::line_baud(line).value_or(9600);
        timespec wait{};
        const timespec* timeout = nullptr;
        if (framer.pending()) {
            const auto gap = quiet_gap(baud);
            wait.tv_sec = static_cast<time_t>(gap.count() / 1000);
            wait.tv_nsec = static_cast<long>(gap.count() % 1000) * 1'000'000;
            timeout = &wait;
        }
        pollfd fd{master, POLLIN, 0};
        const int ready = ::ppoll(&fd, 1, timeout, signals.waiting_mask());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("waiting for requests failed: " + std::string(std::strerror(errno)));
        }
        if (ready == 0) {
            framer.quiet();
            continue;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // A hang-up between two opens of the line; the keeper makes it rare.
            if (errno == EIO) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            return std::unexpected("reading requests failed: " + std::string(std::strerror(errno)));
        }
        if (cut && detail::line_baud(line) == cut_mark) continue;
        cut = false;
        if (!framer.pending()) {
            request_began = std::chrono::steady_clock::now();
            request_bytes = 0;
        }
        request_bytes += static_cast<std::size_t>(n);
        auto answer = framer.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        if (answer.empty()) continue;
        if (options.late_ms > 0 && answered_before.insert(framer.answered()).second) {
            std::this_thread::sleep_until(request_began + std::chrono::milliseconds(options.late_ms));
            auto meanwhile = answers_to_waiting_requests(master, framer);
            if (!meanwhile) return std::unexpected(meanwhile.error());
            answer.insert(answer.end(), meanwhile->begin(), meanwhile->end());
        } else if (options.pace) {
            // A pseudo-terminal hands the request over at once; on a serial
            // line its last byte arrives one wire time after the first, and
            // the answer's last byte one wire time after that. The rate is
            // the one the host set last: it may have reopened since the
            // request. A rate that cannot be read is not guessed.
            if (const auto now_baud = detail::line_baud(line)) {
                std::this_thread::sleep_until(request_began + wire_time(request_bytes + answer.size(), *now_baud));
            }
        }
        if (auto written = write_all(master, answer); !written) {
            return std::unexpected("answering failed: " + written.error());
        }
        if (options.drop_after_writes && !was_cut && sim.writes() >= *options.drop_after_writes) {
            if (!detail::set_line_baud(line, cut_mark)) return std::unexpected(std::string("cannot cut the line"));
            cut = was_cut = true;
            framer.quiet();
        }
    }
    registration.unregister();
    return {};
}
}  // namespace qelva::cli
