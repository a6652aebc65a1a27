// The station's metrics in the Prometheus text exposition format (version 0.0.4), as
// node_exporter's textfile collector reads a *.prom file: for each family a HELP and a TYPE
// line, then its samples, one a line, without timestamps (the collector refuses those). Pure.
#pragma once

#include <string>
#include <string_view>

#include "cli/service/station_metrics.h"

// A label value as the format writes it between its double quotes: a backslash, a double
// quote and a line feed escaped (\\, \", \n).
std::string EscapeLabelValue(std::string_view value);
// A sample value: integers as such, other numbers in their shortest exact form, +Inf.
std::string SampleValue(double value);

// Every family, in a fixed order, ports and result words sorted:
//   tarnvex_results_total{port,result}              counter
//   tarnvex_port_up{port}, tarnvex_port_busy{port}  gauges, 0 or 1
//   tarnvex_last_result_timestamp_seconds{port}     gauge, only for a port with a result
//   tarnvex_device_seconds{port}                    histogram (kDeviceSecondsBuckets, each
//                                                   bound written as the official clients
//                                                   write it: le="60.0")
std::string RenderMetrics(const StationMetrics& metrics);
