// The Linux side of one open port: termios for the line, flock and TIOCEXCL
// for exclusive use, TIOCMBIS/TIOCMBIC for the modem lines, poll for reads
// with a time-out. The descriptor stays non-blocking; every wait is a poll.
// The terminal settings found at open are put back at close, so a port that
// another program (or the user's own shell) set up is left as it was.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "host/serial/detail/custom_baud_linux.hpp"
#include "host/serial/port.hpp"
#include "host/serial/unique_fd.hpp"

namespace qelva::serial {
namespace {

// Unix98 pseudo-terminal slaves use majors 136 to 143.
constexpr unsigned pty_slave_major_first = 136;
constexpr unsigned pty_slave_major_last = 143;

bool is_pseudo_terminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned major_number = major(info.st_rdev);
    return major_number >= pty_slave_major_first && major_number <= pty_slave_major_last;
}

bool standard_speed(std::uint32_t baud, speed_t& speed) {
    struct Rate {
        std::uint32_t baud;
        speed_t speed;
    };
    static constexpr Rate rates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& rate : rates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

class LinuxPort final : public Port {
public:
    LinuxPort(std::string name, UniqueFd fd, bool pseudo_terminal)
        : name_(std::move(name)), fd_(std::move(fd)), pseudo_terminal_(pseudo_terminal) {}

    ~LinuxPort() override {
        if (found_settings_) ::tcsetattr(fd_.get(), TCSANOW, &*found_settings_);
        // The exclusive flag outlives our descriptor while anyone else keeps
        // the tty open, so it is dropped explicitly before closing.
        if (exclusive_) ::ioctl(fd_.get(), TIOCNXCL);
    }

    const std::string& name() const override { return name_; }

    std::expected<void, Error> set_rts(bool level) override { return set_line(TIOCM_RTS, level); }
    std::expected<void, Error> set_dtr(bool level) override { return set_line(TIOCM_DTR, level); }

    std::expected<void, Error> clear_input() override {
        if (::tcflush(fd_.get(), TCIFLUSH) != 0) return std::unexpected(system_error(errno));
        return {};
    }

    std::expected<void, Error> write_all(std::span<const std::uint8_t> bytes) override {
        // Generous bound for one stalled write: the bytes' own time on the
        // line plus two seconds.
        const long budget_ms = 2000 + static_cast<long>(bytes.size() * 10'000 / baud_);
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
            if (written > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno != EAGAIN) return std::unexpected(system_error(errno));
            pollfd waiting{fd_.get(), POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, static_cast<int>(budget_ms));
            if (ready < 0 && errno != EINTR) return std::unexpected(system_error(errno));
            if (ready == 0) return std::unexpected(system_error(ETIMEDOUT, "write timed out"));
            if (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                return std::unexpected(system_error(EIO));
            }
        }
        while (::tcdrain(fd_.get()) != 0) {
            if (errno != EINTR) return std::unexpected(system_error(errno));
        }
        return {};
    }

    std::expected<std::size_t, Error> read(std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds timeout) override {
        if (buffer.empty()) return 0;
        pollfd waiting{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        if (ready < 0) {
            if (errno == EINTR) return 0;
            return std::unexpected(system_error(errno));
        }
        if (ready == 0) return 0;
        const bool hung_up = (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (waiting.revents & POLLIN) {
            const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
            if (got > 0) return static_cast<std::size_t>(got);
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                return std::unexpected(system_error(errno));
            }
        }
        // A tty that lost its device (or a pseudo-terminal whose other side
        // closed) reads as end of file forever; the next write would fail
        // with EIO, so the read reports the same.
        if (hung_up) return std::unexpected(system_error(EIO));
        return 0;
    }

    std::expected<void, Error> configure(std::uint32_t baud) {
        termios tio{};
        if (::tcgetattr(fd_.get(), &tio) != 0) return std::unexpected(system_error(errno));
        if (!found_settings_) found_settings_ = tio;
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        speed_t speed = B9600;
        const bool standard = standard_speed(baud, speed);
        if (standard && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)) {
            return std::unexpected(system_error(errno));
        }
        if (::tcsetattr(fd_.get(), TCSANOW, &tio) != 0) return std::unexpected(system_error(errno));
        if (!standard) {
            if (const int code = detail::set_custom_baud(fd_.get(), baud); code != 0) {
                return std::unexpected(system_error(code));
            }
        }
        baud_ = baud;
        return {};
    }

    void make_exclusive() {
        // flock only keeps out programs that also lock; TIOCEXCL keeps out
        // every other open of a real port. Pseudo-terminals skip it: the flag
        // would outlive a crashed host while a simulator holds the other side.
        if (!pseudo_terminal_ && ::ioctl(fd_.get(), TIOCEXCL) == 0) exclusive_ = true;
    }

private:
    std::expected<void, Error> set_line(int line, bool level) {
        int bits = line;
        if (::ioctl(fd_.get(), level ? TIOCMBIS : TIOCMBIC, &bits) == 0) return {};
        const int code = errno;
        if (pseudo_terminal_ && (code == ENOTTY || code == EINVAL)) return {};
        return std::unexpected(system_error(code));
    }

    std::string name_;
    UniqueFd fd_;
    bool pseudo_terminal_ = false;
    bool exclusive_ = false;
    std::uint32_t baud_ = 9600;
    std::optional<termios> found_settings_;
};

}  // namespace

std::expected<std::unique_ptr<Port>, Error> open_port(const std::string& name,
                                                      const OpenSettings& settings) {
    if (name.empty()) return std::unexpected(caller_error("no port name given"));
    if (settings.baud == 0) return std::unexpected(caller_error("baud rate must not be 0"));

    // O_NONBLOCK: without it the open of a real port can wait for carrier.
    UniqueFd fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const int code = errno;
        if (code == EBUSY) return std::unexpected(system_error(code, port_in_use_text));
        // The system's "No such file or directory" does not say which port is
        // meant; a typo in a script's port name shows at once this way.
        if (code == ENOENT) return std::unexpected(system_error(code, name + ": no such port"));
        return std::unexpected(system_error(code));
    }
    if (!::isatty(fd.get())) return std::unexpected(caller_error("not a serial port"));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) return std::unexpected(system_error(code, port_in_use_text));
        return std::unexpected(system_error(code));
    }

    const bool pseudo_terminal = is_pseudo_terminal(fd.get());
    auto port = std::make_unique<LinuxPort>(name, std::move(fd), pseudo_terminal);
    // Linux raises DTR and RTS while opening; bring DTR to its level before
    // anything else so a device that reacts to it sees the shortest pulse.
    if (auto done = port->set_dtr(settings.dtr); !done) return std::unexpected(done.error());
    port->make_exclusive();
    if (auto done = port->configure(settings.baud); !done) return std::unexpected(done.error());
    // Leaving a saved rate of B0 raises DTR again; put it back.
    if (auto done = port->set_dtr(settings.dtr); !done) return std::unexpected(done.error());
    return std::unique_ptr<Port>(std::move(port));
}

}  // namespace qelva::serial
