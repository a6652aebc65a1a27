/*
 * Ends the process on a fatal error: the configured fatalEnd hook takes the message if there is
 * one, otherwise the alert program replaces the process image and receives the message as
 * arguments.
 */
#include "monitor/fatal_end.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "monitor/monitor_config.h"
#include "monitor/monitor_seams.h"

std::string DefaultAlertProgram() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "tarnvex-mini-alert";
    return (self.parent_path() / "tarnvex-mini-alert").string();
}

SystemMessage MonitorFatalMessage(const std::string& text) {
    return {QStringLiteral("Error"), QString::fromStdString(text), SystemMessageIcon::Error};
}

void EndProcessWithBox(const SystemMessage& message) {
    const MonitorConfig& config = MonitorConfiguration();
    // Neither execv nor _exit writes out buffered stdio data, so log lines still pending would be
    // lost without these flushes.
    std::fflush(config.out);
    std::fflush(config.err);
    if (config.fatalEnd) {
        config.fatalEnd(message);
        return;
    }
    const std::string& alertProgram = MonitorSeam().alertProgram;
    const std::string program = alertProgram.empty() ? DefaultAlertProgram() : alertProgram;
    // argv holds bare pointers into these strings, so they must be named locals that live until
    // execv.
    const std::string caption = message.caption.toStdString();
    const std::string text = message.text.toStdString();
    const char* icon =
        message.icon == SystemMessageIcon::Error ? kAlertIconError : kAlertIconExclamation;
    const char* argv[] = {program.c_str(), icon, caption.c_str(), text.c_str(), nullptr};
    // execv returns only when it fails, so the lines below need no test.
    execv(program.c_str(), const_cast<char* const*>(argv));
    // No alert program: the text goes to the error stream, and the process still ends.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    _exit(1);
}
