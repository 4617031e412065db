#pragma once
// The line the command-line program runs flows over: the host's link
// commands (`link_open`, `link_discard`, `link_send`, `link_receive`,
// `link_close`) reached through the command table, used exactly as the
// desktop page's link uses them. So a script or a production line exercises
// the same command sequence and timing as a technician at the desktop.
//
// The link remembers the settings of its last successful open and does not
// reopen for the same settings: an identification followed by live reads
// keeps one open line. Any failed command forgets them, so the next flow
// reopens the port, which is how a broken exchange is recovered.
//
// An exchange that timed out may still be answered: a loaded machine or
// adapter delivers an answer a few tens of milliseconds after its time-out.
// Cleared input before the next request would not catch it (it has not
// arrived yet), and it would be collected together with the next answer. So
// after a time-out the next exchange first waits until the line has been
// quiet for `quiet_ms` (at most `max_settle_ms` in all) and throws away what
// came. The page's links keep the same rule (ui/src/link/late-answer.ts).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/command_table.hpp"
#include "host/driver/link.hpp"

namespace qelva::cli {

class CommandLink final : public host::Link {
public:
    static constexpr std::uint32_t max_receive_wait_ms = 50;
    static constexpr std::uint32_t quiet_ms = 150;
    static constexpr std::uint32_t max_settle_ms = 1000;

    // `commands` must outlive the link; `monotonic` gives the time for the
    // answer deadline.
    CommandLink(const host::CommandTable& commands, std::string port,
                std::function<std::chrono::nanoseconds()> monotonic);

    bool instant() const override { return false; }
    std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) override;
    std::expected<host::Bytes, std::string> discard() override;
    std::expected<host::Bytes, std::string> transact(std::span<const std::uint8_t> request,
                                                     const host::ExpectedLen& expected_len,
                                                     std::uint32_t timeout_ms) override;
    std::expected<void, std::string> close() override;

    // How many opens found the line already open with the same settings.
    std::size_t reused_opens() const { return reused_opens_; }

private:
    struct Settings {
        std::uint32_t baud;
        bool rts;
        bool dtr;
        bool operator==(const Settings&) const = default;
    };

    host::CommandResult run(std::string_view name, const nlohmann::json& args);
    // Receives until one wait of quiet_ms brings nothing, or max_settle_ms pass.
    std::expected<void, std::string> await_quiet_line();

    const host::CommandTable& commands_;
    std::string port_;
    std::function<std::chrono::nanoseconds()> monotonic_;
    std::optional<Settings> opened_;
    std::size_t reused_opens_ = 0;
    bool late_answer_possible_ = false;
};

}  // namespace qelva::cli
