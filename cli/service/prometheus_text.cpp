#include "cli/service/prometheus_text.h"

#include <charconv>
#include <cmath>

namespace {

void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// name{port="...",EXTRA} VALUE
void Sample(std::string& out, std::string_view name, const std::string& port,
            const std::string& extra, double value) {
    out.append(name).append("{port=\"").append(EscapeLabelValue(port)).append("\"");
    if (!extra.empty())
        out.append(",").append(extra);
    out.append("} ").append(SampleValue(value)).append("\n");
}

// A bucket's bound as the official clients write it, "60.0": dashboards match the le label
// as text.
std::string BucketBound(double bound) {
    std::string text = SampleValue(bound);
    if (text.find_first_of(".eIN") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string SampleValue(double value) {
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value))
        return "NaN";
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("NaN");
}

std::string RenderMetrics(const StationMetrics& metrics) {
    const auto& ports = metrics.Ports();
    std::string out;
    Family(out, "tarnvex_results_total", "counter",
           "Devices that ended on the port, by the result word of the results log.");
    for (const auto& [name, port] : ports) {
        for (const auto& [word, count] : port.results)
            Sample(out, "tarnvex_results_total", name, "result=\"" + EscapeLabelValue(word) + "\"",
                   static_cast<double>(count));
    }
    Family(out, "tarnvex_port_up", "gauge", "1 while a device's link is up on the port.");
    for (const auto& [name, port] : ports)
        Sample(out, "tarnvex_port_up", name, "", port.up ? 1 : 0);
    Family(out, "tarnvex_port_busy", "gauge", "1 while the port is configuring a device.");
    for (const auto& [name, port] : ports)
        Sample(out, "tarnvex_port_busy", name, "", port.busy ? 1 : 0);
    Family(out, "tarnvex_last_result_timestamp_seconds", "gauge",
           "When the port's last device ended, in seconds since the epoch.");
    for (const auto& [name, port] : ports) {
        if (port.lastResultAt)
            Sample(out, "tarnvex_last_result_timestamp_seconds", name, "", *port.lastResultAt);
    }
    Family(out, "tarnvex_device_seconds", "histogram",
           "How long a device took, from its first answer to its result, since the start.");
    for (const auto& [name, port] : ports) {
        const DeviceHistogram& h = port.deviceSeconds;
        for (size_t i = 0; i < kDeviceSecondsBuckets.size(); ++i)
            Sample(out, "tarnvex_device_seconds_bucket", name,
                   "le=\"" + BucketBound(kDeviceSecondsBuckets[i]) + "\"",
                   static_cast<double>(h.atMost[i]));
        Sample(out, "tarnvex_device_seconds_bucket", name, "le=\"+Inf\"",
               static_cast<double>(h.count));
        Sample(out, "tarnvex_device_seconds_sum", name, "", h.sum);
        Sample(out, "tarnvex_device_seconds_count", name, "", static_cast<double>(h.count));
    }
    return out;
}
