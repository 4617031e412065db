#include "host/link/link.hpp"

#include <algorithm>
#include <array>
#include <thread>

namespace qelva::host {

PortLink::PortLink() : PortLink(Opener(serial::open_port)) {}

PortLink::PortLink(Opener opener) : opener_(std::move(opener)) {}

std::expected<void, std::string> PortLink::open(const std::string& name, std::uint32_t baud, bool rts,
                                            bool dtr) {
    std::lock_guard lock(mutex_);
    // Reopening with the same settings is how the page recovers from a broken
    // exchange, so the old port is always released first (also because our
    // own lock on it would make the new open fail as "in use").
    port_.reset();

    std::expected<std::unique_ptr<serial::Port>, serial::Error> opened =
        std::unexpected(serial::Error{});
    for (int attempt = 1; attempt <= open_attempts; ++attempt) {
        opened = opener_(name, serial::OpenSettings{baud, dtr});
        if (opened) break;
        // A call that is wrong stays wrong; waiting only delays the answer.
        if (opened.error().kind == serial::ErrorKind::caller) break;
        if (attempt < open_attempts) std::this_thread::sleep_for(open_retry_pause);
    }
    if (!opened) return std::unexpected(opened.error().message);

    std::unique_ptr<serial::Port> port = std::move(*opened);
    if (auto done = port->set_rts(rts); !done) return std::unexpected(done.error().message);
    if (auto done = port->set_dtr(dtr); !done) return std::unexpected(done.error().message);
    port_ = std::move(port);
    return {};
}

std::expected<void, std::string> PortLink::send(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!port_) return std::unexpected(std::string(port_not_open_text));
    if (auto done = port_->clear_input(); !done) return std::unexpected(done.error().message);
    if (auto done = port_->write_all(bytes); !done) return std::unexpected(done.error().message);
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> PortLink::receive(std::uint32_t wait_ms) {
    const std::chrono::milliseconds wait{std::min(wait_ms, max_wait_ms)};
    std::lock_guard lock(mutex_);
    if (!port_) return std::unexpected(std::string(port_not_open_text));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::array<std::uint8_t, max_receive> buffer{};
    while (true) {
        // The last read waits only for what is left of the wait: the page
        // polls in short slices, and a full read time-out past each one's end
        // would stretch every time-out it waits out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto got = port_->read(buffer, std::clamp(left, std::chrono::milliseconds::zero(), read_timeout));
        if (!got) return std::unexpected(got.error().message);
        if (*got > 0) return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + *got);
        if (std::chrono::steady_clock::now() >= deadline) return std::vector<std::uint8_t>{};
    }
}

std::expected<void, std::string> PortLink::discard() {
    std::lock_guard lock(mutex_);
    if (!port_) return std::unexpected(std::string(port_not_open_text));
    if (auto done = port_->clear_input(); !done) return std::unexpected(done.error().message);
    return {};
}

void PortLink::close() {
    std::lock_guard lock(mutex_);
    port_.reset();
}

std::optional<std::string> PortLink::open_port_name() const {
    std::lock_guard lock(mutex_);
    if (!port_) return std::nullopt;
    return port_->name();
}

}  // namespace qelva::host
