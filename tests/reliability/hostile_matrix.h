// The hostile-device matrix: one row per way an IAD can misbehave, each with what the user
// must get. The device's side of each row and the exact bytes it must receive are its
// scenario file's (tests/reliability/scenarios). Every row runs the program's own code end to end
// in a probe process of its own (matrix_probe.cpp): the channel opened as the agreement page opens
// it and, for "page" rows, the apply page with its button pressed.
//
// Where a row runs:
//  - Lab rows need what only the network lab gives: the IAD's real addresses (silence,
//    refusal and fallback between 192.168.100.1 and 1.1.1.1), and real ICMP for the link
//    monitor (a device that restarts, echo replies that stop). The fake-iad program plays the
//    scenario in the lab's IAD namespace.
//  - Loopback rows are about the bytes on the telnet line, which the lab would carry no
//    differently: the fake IAD runs on 127.0.0.1 inside the test, both login attempts go to
//    it (its connection scripts follow in order, as in the lab), and no monitor is started.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "iad_dialogues.h"

namespace matrix {

enum class Where { Loopback, Lab };
enum class Stage { Open, Page };

struct Row {
    const char* name;
    Where where;
    // In tests/reliability/scenarios, or a whole path; nullptr: nothing listens. The file
    // also says what each connection must receive, and lab rows at which address.
    const char* scenario;
    Stage stage;
    const char* mode = "dhcp";
    bool fast = true;           // the channel's pauses shortened through the sleep seam
    const char* nftPoint = "";  // lab: when the probe adds the IAD namespace rule
    const char* nftRule = "";
    const char* telnetd = "";  // lab: a real telnet daemon in front of the scenario
    // lab, with a daemon: busybox's shell as the device ("shell"), after the system's login
    // ("linux"), at a width of its own (shellColumns; 0: the window's); see LabSetup.
    const char* iadShell = "";
    int shellColumns = 0;
    // The PPPoE page's user name and password; nullptr: user@isp and secret.
    const char* pppoeUser = nullptr;
    const char* pppoePassword = nullptr;

    // What the program must give.
    const char* open = "Opened";
    int page = -1;                      // m_nResult of the apply page; -1: the page is not run
    std::vector<std::string> messages;  // "CAPTION|TEXT" in order, system boxes as "box:..."
    const char* address = nullptr;      // g_iadAddress at the end; nullptr: not checked
    int linkLost = 0;
    const char* monitorLog = nullptr;  // a piece the monitor's log must hold
    int seconds = 20;                  // the whole row, sanitizer builds get four times that
    size_t deviceBytes = 0;            // memory may grow by this much more than the constant
    // The data the program put on the wire, telnet commands aside, read from a capture; for a
    // device without a scenario. nullptr: not captured.
    const char* wire = nullptr;
    bool record = false;  // the wizard's record of the dialogue is kept, bounded
};

inline const std::string kDone = "Toramo|寬頻電話連接器設定完成";
inline const std::string kFailed = "ERROR|與寬頻電話連接器之間的連接出錯，請重試";
inline const std::string kBusy = "ERROR|  寬頻電話連接器正被管理中，請退出其他管理方式後重試  ";
inline const std::string kNoIad = "ERROR|  未發現可用的寬頻電話連接器，請確認連接後重試  ";
inline const std::string kLoginRefused = "ERROR|登入寬頻電話連接器失敗，請檢查登入名稱和密碼設定";

// A 50-byte PPPoE account and a 20-byte password: with the prompt, wider than 80 columns.
inline constexpr const char* kLongAccount = "ppp.account.0123456789.long-names@broadband.isp.cn";
inline constexpr const char* kLongPassword = "Pw-0123456789abcdefg";

// The program's bytes for the PPPoE page with those credentials, and for DHCP, as every row's
// device that logs in with the factory account and leaves by "exit" gets them.
inline const std::string kLongPppoeWire =
    kLoginBytes + kConfigModeBytes + "\r\n\r\npppoe username " + kLongAccount + " password " +
    kLongPassword + "\r\n\r\nipaddress pppoe\r\ny\r\n" + kLeavingBytes;
inline const std::string kDhcpWire =
    kLoginBytes + kConfigModeBytes + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes;

inline constexpr const char* kFirst = "192.168.100.1";
inline constexpr const char* kSecond = "1.1.1.1";

// Each row names only what differs from the defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline std::vector<Row> Rows() {
    using W = Where;
    using S = Stage;
    std::vector<Row> rows;
    auto add = [&rows](Row r) { rows.push_back(std::move(r)); };

    // Silence and refusal at the two addresses.
    add({.name = "SilentFirstAddressAcceptsAndSaysNothing",
         .where = W::Lab,
         .scenario = "silent-first-accepts.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .address = kSecond,
         .seconds = 30});
    add({.name = "SilentFirstAddressDropsTheConnect",
         .where = W::Lab,
         .scenario = "silent-first-drops.scn",
         .stage = S::Open,
         .nftPoint = "start",
         .nftRule = "ip daddr 192.168.100.1 tcp dport 23 drop",
         .address = kSecond,
         .seconds = 30});
    add({.name = "SilentAtBothAddresses",
         .where = W::Lab,
         .scenario = "silent-both.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kNoIad},
         .address = kSecond,
         .seconds = 30});
    // In real time: a refusal ends each attempt at once, long before the floor of its silence.
    add({.name = "RefusedAtBothAddresses",
         .where = W::Lab,
         .scenario = nullptr,
         .stage = S::Open,
         .fast = false,
         .open = "LoginFailed",
         .messages = {kNoIad},
         .address = kSecond,
         .seconds = 8});
    add({.name = "UnreachableAtBothAddresses",
         .where = W::Lab,
         .scenario = nullptr,
         .stage = S::Open,
         .fast = false,
         .nftPoint = "start",
         .nftRule = "tcp dport 23 reject with icmp type host-unreachable",
         .open = "LoginFailed",
         .messages = {kNoIad},
         .address = kSecond,
         .seconds = 8});
    add({.name = "RefusedAtTheFirstAddress",
         .where = W::Lab,
         .scenario = "refused-first.scn",
         .stage = S::Open,
         .nftPoint = "start",
         .nftRule = "ip daddr 192.168.100.1 tcp dport 23 reject with tcp reset",
         .address = kSecond,
         .seconds = 30});

    // In real time: a device that talks without end is left at the ceiling of the attempt.
    add({.name = "LoginPromptTricklesAtTheFirstAddress",
         .where = W::Lab,
         .scenario = "prompt-trickles-first.scn",
         .stage = S::Open,
         .fast = false,
         .address = kSecond,
         .seconds = 45});
    // In real time: a busy device, its login prompt 2 s late and every reply 0.6 s late.
    add({.name = "SlowDeviceInRealTime",
         .where = W::Lab,
         .scenario = "slow-device.scn",
         .stage = S::Page,
         .fast = false,
         .page = 0,
         .messages = {kDone},
         .address = kFirst,
         .seconds = 40});

    // The login refused or never ending.
    add({.name = "PasswordRefused",
         .where = W::Loopback,
         .scenario = "password-refused.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kLoginRefused}});
    add({.name = "HangsUpAfterThePassword",
         .where = W::Lab,
         .scenario = "hangs-up-after-password.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kLoginRefused},
         .address = kFirst});
    add({.name = "LoginPromptTricklesForEver",
         .where = W::Loopback,
         .scenario = "prompt-trickles.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kNoIad}});
    add({.name = "FirstAddressHangsUpDuringTheLogin",
         .where = W::Loopback,
         .scenario = "first-hangs-up.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "AlreadyLoggedIn",
         .where = W::Loopback,
         .scenario = "logined.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kBusy}});
    add({.name = "TooManyUsers",
         .where = W::Loopback,
         .scenario = "too-many.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kBusy}});
    // The name prompt again and again: the name is refused at the second, and no other
    // address is tried.
    add({.name = "NamePromptRepeatedWithoutEnd",
         .where = W::Loopback,
         .scenario = "name-asked-again.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kLoginRefused}});

    // Configuration mode never reached.
    add({.name = "EnableNotTaken",
         .where = W::Loopback,
         .scenario = "never-privileged.scn",
         .stage = S::Open,
         .open = "SetupFailed"});
    add({.name = "ConfigureTerminalNotTaken",
         .where = W::Loopback,
         .scenario = "never-config.scn",
         .stage = S::Open,
         .open = "SetupFailed"});

    // Replies without an echo, cut off, or reset during each wait.
    add({.name = "CommandsNeverEchoed",
         .where = W::Loopback,
         .scenario = "no-echo.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .seconds = 40});
    add({.name = "ClosedInTheMiddleOfAReply",
         .where = W::Loopback,
         .scenario = "dropped-mid-reply.scn",
         .stage = S::Page,
         .page = 1,
         .messages = {kFailed}});
    add({.name = "ResetWhileLoggingIn",
         .where = W::Loopback,
         .scenario = "reset-login.scn",
         .stage = S::Open});
    add({.name = "ResetAwaitingThePrivilegedPrompt",
         .where = W::Loopback,
         .scenario = "reset-privileged.scn",
         .stage = S::Open,
         .open = "SetupFailed"});
    add({.name = "ResetAwaitingTheConfigurationPrompt",
         .where = W::Loopback,
         .scenario = "reset-config.scn",
         .stage = S::Open,
         .open = "SetupFailed"});
    add({.name = "ResetWhileResynchronising",
         .where = W::Loopback,
         .scenario = "reset-resync.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "ResetAwaitingThePppoeReply",
         .where = W::Loopback,
         .scenario = "reset-pppoe.scn",
         .stage = S::Page,
         .mode = "pppoe",
         .page = 1,
         .messages = {kFailed}});
    add({.name = "ResetAwaitingTheConfirmPrompt",
         .where = W::Loopback,
         .scenario = "reset-confirm.scn",
         .stage = S::Page,
         .page = 1,
         .messages = {kFailed}});
    add({.name = "ResetAwaitingTheYesReply",
         .where = W::Loopback,
         .scenario = "reset-yes.scn",
         .stage = S::Page,
         .page = 1,
         .messages = {kFailed}});
    add({.name = "ResetWhileLeavingTheCommandLine",
         .where = W::Loopback,
         .scenario = "reset-leaving.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});

    add({.name = "ReplyToYesTricklesForEver",
         .where = W::Loopback,
         .scenario = "yes-trickles.scn",
         .stage = S::Page,
         .page = 1,
         .messages = {kFailed}});
    add({.name = "QuietAfterTheChange",
         .where = W::Loopback,
         .scenario = "quiet-after-change.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});

    // Odd bytes and odd amounts.
    add({.name = "ReplyWithoutEnd",
         .where = W::Loopback,
         .scenario = "endless-reply.scn",
         .stage = S::Page,
         .page = 1,
         .messages = {kFailed},
         .deviceBytes = 16u << 20});
    // Each read's answers go out before anything the read makes the channel send.
    add({.name = "TelnetOptionFloods",
         .where = W::Loopback,
         .scenario = "iac-flood.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .deviceBytes = 256 * 1024});
    // Floods that carry text or none, each as long as a whole wait: memory and the record
    // stay within their bounds (the record's tail and what waits for a password's echo, with
    // room for a sanitizer's bookkeeping of their many small pieces), and the channel goes on
    // once the flood is over.
    add({.name = "TextFloodAfterThePassword",
         .where = W::Loopback,
         .scenario = "flood-after-password.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .deviceBytes = 4u << 20,
         .record = true});
    add({.name = "NopFloodAfterThePassword",
         .where = W::Loopback,
         .scenario = "nop-flood-after-password.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .deviceBytes = 4u << 20,
         .record = true});
    // In real time, as the two rows of 4 MiB below: on the channel's clock two hundred times
    // faster, the wait's ceiling or silence would come before a loaded machine under a
    // sanitizer has read the whole flood.
    add({.name = "NopFloodInTheReply",
         .where = W::Loopback,
         .scenario = "nop-flood-in-reply.scn",
         .stage = S::Page,
         .fast = false,
         .page = 0,
         .messages = {kDone},
         .deviceBytes = 4u << 20,
         .record = true});
    add({.name = "ZeroBytesThroughout",
         .where = W::Loopback,
         .scenario = "nul-laced.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "ZeroByteBeforeTheMarker",
         .where = W::Loopback,
         .scenario = "nul-before-marker.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "FourMiBBeforeTheConfirmPrompt",
         .where = W::Loopback,
         .scenario = "large-before-confirm.scn",
         .stage = S::Page,
         .fast = false,
         .page = 0,
         .messages = {kDone},
         .deviceBytes = 4u << 20});
    add({.name = "FourMiBBeforeTheLoggedInAndCheckPrompts",
         .where = W::Loopback,
         .scenario = "large-before-prompts.scn",
         .stage = S::Page,
         .fast = false,
         .page = 0,
         .messages = {kDone}});
    add({.name = "DripFedReplies",
         .where = W::Loopback,
         .scenario = "drip-fed.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});

    // A real telnet daemon in front of the device's command line: it negotiates before the
    // login starts, and hands the command line every line end as a bare CR.
    for (const char* daemon : {"inetutils", "busybox"}) {
        add({.name = std::string_view(daemon) == "inetutils" ? "BehindInetutilsTelnetd"
                                                             : "BehindBusyboxTelnetd",
             .where = W::Lab,
             .scenario = SAMPLE_SCENARIOS "/dhcp-behind-telnetd.scn",
             .stage = S::Page,
             .telnetd = daemon,
             .page = 0,
             .messages = {kDone},
             .address = kFirst,
             .seconds = 30});
    }

    // What real IADs send: C strings, a Linux login, a name checked before the password, and a
    // line editor that wraps the PPPoE line at 80 columns.
    add({.name = "CStringLineEnds",
         .where = W::Loopback,
         .scenario = "c-string-line-ends.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "LinuxLogin",
         .where = W::Loopback,
         .scenario = "linux-login.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone}});
    add({.name = "NameRefusedAtOnce",
         .where = W::Lab,
         .scenario = "name-refused.scn",
         .stage = S::Open,
         .open = "LoginFailed",
         .messages = {kLoginRefused},
         .address = kFirst});
    // In real time: an echo that is not found holds the page for its whole wait.
    add({.name = "LineEditorWrapsThePppoeLine",
         .where = W::Loopback,
         .scenario = "line-editor-wraps.scn",
         .stage = S::Page,
         .mode = "pppoe",
         .fast = false,
         .pppoeUser = kLongAccount,
         .pppoePassword = kLongPassword,
         .page = 0,
         .messages = {kDone},
         .seconds = 20});

    // A real line editor, busybox's shell's, behind busybox's daemon, which asks for the
    // window size: told it, the editor takes the PPPoE line of a 50-byte account on one line;
    // held at 80 columns, it wraps the line, and the echo is found across the wrap. And a
    // Linux login, the system's own, behind inetutils' daemon. Each in real time, in seconds.
    add({.name = "BusyboxShellBehindBusyboxTelnetd",
         .where = W::Lab,
         .scenario = nullptr,
         .stage = S::Page,
         .mode = "pppoe",
         .fast = false,
         .telnetd = "busybox",
         .iadShell = "shell",
         .pppoeUser = kLongAccount,
         .pppoePassword = kLongPassword,
         .page = 0,
         .messages = {kDone},
         .address = kFirst,
         .seconds = 15,
         .wire = kLongPppoeWire.c_str()});
    add({.name = "BusyboxShellHeldAtEightyColumns",
         .where = W::Lab,
         .scenario = nullptr,
         .stage = S::Page,
         .mode = "pppoe",
         .fast = false,
         .telnetd = "busybox",
         .iadShell = "shell",
         .shellColumns = 80,
         .pppoeUser = kLongAccount,
         .pppoePassword = kLongPassword,
         .page = 0,
         .messages = {kDone},
         .address = kFirst,
         .seconds = 15,
         .wire = kLongPppoeWire.c_str()});
    add({.name = "LinuxLoginBehindInetutilsTelnetd",
         .where = W::Lab,
         .scenario = nullptr,
         .stage = S::Page,
         .fast = false,
         .telnetd = "inetutils",
         .iadShell = "linux",
         .page = 0,
         .messages = {kDone},
         .address = kFirst,
         .seconds = 15,
         .wire = kDhcpWire.c_str()});

    // The device going away on its own.
    add({.name = "DeviceRestartsByItself",
         .where = W::Lab,
         .scenario = "restarts.scn",
         .stage = S::Page,
         .page = 0,
         .messages = {kDone},
         .address = kFirst,
         .seconds = 30});
    add({.name = "EchoRepliesStopAwaitingTheYesReply",
         .where = W::Lab,
         .scenario = "icmp-stops.scn",
         .stage = S::Page,
         .fast = false,
         .nftPoint = "first-exchange",
         .nftRule = "icmp type echo-request drop",
         .page = 1,
         .messages = {kFailed},
         .address = kFirst,
         .linkLost = 1,
         .monitorLog = "Request timed out.\nRequest timed out.\nRequest timed out.\n",
         .seconds = 30});

    // Which PPPoE credential the reply shows.
    add({.name = "PppoeReplyShowsOnlyTheUserName",
         .where = W::Loopback,
         .scenario = "pppoe-user-only.scn",
         .stage = S::Page,
         .mode = "pppoe",
         .page = 0,
         .messages = {kDone}});
    add({.name = "PppoeReplyShowsOnlyThePassword",
         .where = W::Loopback,
         .scenario = "pppoe-password-only.scn",
         .stage = S::Page,
         .mode = "pppoe",
         .page = 0,
         .messages = {kDone}});
    add({.name = "PppoeReplyShowsNeitherCredential",
         .where = W::Loopback,
         .scenario = "pppoe-neither.scn",
         .stage = S::Page,
         .mode = "pppoe",
         .page = 1,
         .messages = {kFailed}});
    return rows;
}
#pragma GCC diagnostic pop

inline std::vector<Row> RowsAt(Where where) {
    std::vector<Row> out;
    for (Row& r : Rows())
        if (r.where == where)
            out.push_back(std::move(r));
    return out;
}

}  // namespace matrix
