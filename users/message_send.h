// send: one message text to a user's computer through the configured message command.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::users {

// How long send waits for the message command before it goes on without it.
inline constexpr std::chrono::milliseconds kSendWaitLimit{30000};

// The message command: [USERS] MessageCommand of setupzuna.local.ini as written (quotes
// kept), split by the platform's command-line quoting ("net send" on Windows when empty;
// nothing elsewhere); the reason when it cannot be split.
std::expected<std::vector<std::string>, std::string> messageCommand(const Context &ctx);

// A computer name as a message may be sent to it: host-name characters (letters, digits,
// '-', '_', '.') only, not starting with '-' or '/', at most 255 of them.
bool acceptableHost(const std::string &host);

// The whole command line: the command's words, then Komu and Co as one argument each; the
// reason when the program name cannot be carried (it holds a quote).
std::expected<std::string, std::string> sendCommandLine(const std::vector<std::string> &command,
                                                        const std::string &Komu, const std::string &Co);

// Sends Co to the computer Komu and waits for the command at most waitLimit; a host
// that is not acceptable, or no command, is only logged. True when the command ran to
// its end within the limit.
bool send(Context &ctx, const std::string &Komu, const std::string &Co,
          std::chrono::milliseconds waitLimit = kSendWaitLimit);

} // namespace zuna::users
