// What the Prometheus client's own parser (Debian's python3-prometheus-client, through
// tests/cli/service/read_prom.py) reads from a metrics file.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

struct ParsedMetrics {
    int status = -1;  // the reader's exit status: 0 when the parser took the whole file
    std::map<std::string, std::string> families;  // name -> type
    // NAME{LABEL="value",...} (labels sorted, values as JSON) -> value as Python writes it
    std::map<std::string, std::string> samples;
    std::string output;

    std::string At(const std::string& key) const {
        const auto it = samples.find(key);
        return it == samples.end() ? "(none)" : it->second;
    }
};

inline ParsedMetrics ReadWithPrometheusClient(const std::string& script, const std::string& file) {
    ParsedMetrics parsed;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return parsed;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        parsed.output.append(buffer, n);
    const int status = pclose(pipe);
    parsed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(parsed.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        if (first == std::string::npos || last <= first)
            continue;
        const std::string kind = line.substr(0, first);
        const std::string key = line.substr(first + 1, last - first - 1);
        (kind == "FAMILY" ? parsed.families : parsed.samples)[key] = line.substr(last + 1);
    }
    return parsed;
}
