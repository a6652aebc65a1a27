// Progress of a run, one step at a time: a line on standard error for people and, with
// --json, one JSON object per step on standard output for scripts. Every text that goes out
// passes through the redaction of the secrets it was told, so no password is ever printed.
#pragma once

#include <QJsonObject>
#include <cstdio>
#include <string>
#include <vector>

class Progress {
  public:
    Progress(bool json, FILE* human = stderr, FILE* machine = stdout);

    // Texts (UTF-8) that must never be printed; empty ones are ignored.
    void AddSecret(const std::string& secret);
    // Every later object carries "row": row (0: none).
    void SetRow(int row) { m_row = row; }

    // One step: `line` for people, `fields` plus "step" for scripts.
    void Step(const std::string& step, const std::string& line, QJsonObject fields = {});
    // A string-table message as the wizard would show it (`id` 0: only `english`).
    void Message(int id, const std::string& english, const std::string& step = "message");

    std::string Redact(std::string text) const;

  private:
    bool m_json;
    FILE* m_human;
    FILE* m_machine;
    int m_row = 0;
    std::vector<std::string> m_secrets;
};

// Control characters shown as escapes (\r, \n, \xHH), so that a reply fits on one line.
std::string Printable(const std::string& text);
