// Progress of a run, one step at a time, as tools in a pipe expect it: standard output holds
// what a script reads (the JSON objects with --json, otherwise the result lines alone) and
// standard error every line for people (the result's too with --json). Every text passes through
// EscapeControls on its way out, so nothing from outside (an argument, a batch file, the
// device) acts on the terminal. No text handed in may hold a password: the callers mask it
// where they know it (see device_run.cpp). When standard error is the journal, each of its
// lines begins with its priority (journal_stream.h): by its step, a result's by its word.
#pragma once

#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/journal_stream.h"

class Progress {
  public:
    using Verbosity = CliOptions::Verbosity;
    // How much a line matters: -q shows only results, -v also details.
    enum class Weight { Detail, Step, Result };

    explicit Progress(bool json, Verbosity verbosity = Verbosity::Normal, FILE* human = stderr,
                      FILE* machine = stdout);

    // Every later object carries "row": row (0: none).
    void SetRow(int row) { m_row = row; }
    // A batch on ports: every later line starts with "[NAME] " and every object carries
    // "port_name": NAME (empty: none). "port" is the telnet port of a connection step.
    void SetPort(const std::string& name) { m_port = name; }
    const std::string& Port() const { return m_port; }

    // Where the lines for people go instead of the terminal (a batch's status lines, or the
    // pipe of a device's process to its batch): each shown line, escaped, with its step and
    // weight, without the program's name or the port. Empty: the terminal again.
    // `resultsOut`: a result line also goes to the machine stream, as it would without the
    // relay (standard output that is not the status lines' terminal).
    using Relay = std::function<void(const std::string& step, const std::string& line, Weight)>;
    void SetRelay(Relay relay, bool resultsOut = false) {
        m_relay = std::move(relay);
        m_resultsBesideRelay = resultsOut;
    }
    bool Verbose() const { return m_verbosity == Verbosity::Verbose; }

    // One step: `line` for people, `fields` plus "step" for scripts (every step goes to the
    // JSON output, whatever the verbosity).
    void Step(const std::string& step, const std::string& line, QJsonObject fields = {},
              Weight weight = Weight::Step);
    // The "result" step: a run's, or a batch's device's, as it ends. Without --json its line
    // goes to the machine stream, where a script finds it alone.
    void Result(const std::string& line, QJsonObject fields);
    // A string-table message as the wizard would show it, with its English line below (`id`
    // 0: only `english`). `priority`: in the journal, in place of the step's (a device's
    // outcome says whether it went wrong).
    void Message(int id, const std::string& english, const std::string& step = "message",
                 QJsonObject fields = {}, Weight weight = Weight::Step,
                 std::optional<JournalPriority> priority = std::nullopt);
    // A text that is no string-table message (a system box's), with its English line.
    void Notice(const std::string& text, const std::string& english, const std::string& step,
                QJsonObject fields = {}, Weight weight = Weight::Step,
                std::optional<JournalPriority> priority = std::nullopt);
    // With -v: a text the device sent, one line per line of it.
    void Received(std::string_view utf8);

    // When the last line of a step went out, on the steady clock.
    std::chrono::steady_clock::time_point LastStepAt() const { return m_lastStepAt; }

  private:
    void Human(const std::string& step, const std::string& line, Weight weight,
               JournalPriority priority, bool result = false);
    void Machine(const std::string& step, QJsonObject fields);

    bool m_json;
    Verbosity m_verbosity;
    FILE* m_human;
    FILE* m_machine;
    int m_row = 0;
    std::string m_port;
    Relay m_relay;
    bool m_resultsBesideRelay = false;
    std::chrono::steady_clock::time_point m_lastStepAt = std::chrono::steady_clock::now();
};
