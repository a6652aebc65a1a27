// The device's steps as the command channel tells them, at the moment they happen: each
// login attempt's connection, why an attempt found no login (a device that only negotiated
// telnet options, one that answered with text but never a login prompt...), the login,
// configuration mode, and every command with the end of its reply. With -v, also the text
// the device sent, line by line: every reply from the echo of its command on, and what came
// in the other waits (the login, configuration mode, the resynchronisation) as it came, with
// the echo of a line that holds a password masked.
#pragma once

#include <string>
#include <vector>

#include "base/login_account.h"
#include "base/wan_config.h"
#include "channel/channel_observer.h"
#include "cli/progress.h"

// `config` and `login` are the device's, and outlive the observer: their passwords are masked.
class ChannelProgress : public ChannelObserver {
  public:
    ChannelProgress(Progress& progress, const WanConfig& config, const LoginAccount& login)
        : m_progress(progress), m_config(config), m_login(login) {}
    ~ChannelProgress() override;  // shows what it holds
    ChannelProgress(const ChannelProgress&) = delete;
    ChannelProgress& operator=(const ChannelProgress&) = delete;

    void Connecting(int attempt, const std::string& address, unsigned short port) override;
    void Connected() override;
    void Sent(std::string_view text, std::span<const SecretSpan> secrets) override;
    void Received(std::span<const TelnetPiece> pieces) override;
    void WaitEnded(std::string_view awaited, WaitEnd how, long long elapsedMs,
                   int lastError) override;
    void LoginConcluded(const LoginAttemptReport& report) override;
    void ConfigModeReached() override;
    void Exchanging(std::string_view command) override;
    void Exchanged(std::string_view command, std::string_view reply, ExchangeEnd how,
                   size_t leftOut) override;

  private:
    // Shows the received text up to its last line end, or all of it with `whole`; a held echo
    // of a password is masked first.
    void ShowReceived(bool whole);

    Progress& m_progress;
    const WanConfig& m_config;
    const LoginAccount& m_login;
    std::string m_address;      // of the attempt that connects
    bool m_exchanging = false;  // an exchange's reply is shown whole at its end
    // With -v: the device's text not shown yet, and the line holding a password whose echo
    // may be in it (empty when none is awaited) with the password's place in that line.
    std::string m_received;
    std::string m_echo;
    std::vector<SecretSpan> m_echoSecrets;
};

// "link-lost", "too-large"...: how an exchange ended, as the JSON output names it.
const char* ExchangeEndCode(ExchangeEnd end);

// A command line of `config`'s as the progress shows it: UTF-8, the PPPoE password masked.
std::string ShownCommandLine(std::string_view command, const WanConfig& config);
