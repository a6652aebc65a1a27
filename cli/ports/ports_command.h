// `tarnvex-mini-cli ports`: the ports of a provisioning station, one network namespace per
// interface, named after it (usb0's namespace is "usb0"), holding the interface with
// 192.168.100.2/24 and the route to 1.1.1.1 via 192.168.100.1, loopback up, so that every
// port sees its own IAD at the IAD's addresses. Needs root.
//
//   setup IFACE...      makes the ports (an existing port is checked and set again, and an
//                       interface that came back to this network, a USB adapter plugged in
//                       again, goes back into its port)
//   teardown [IFACE...] moves the interfaces back into this network and removes the
//                       namespaces; without names, every port that setup made
//   list                every port that setup made, with its link state, address and whether a
//                       batch holds it
//
// A port is a namespace under /run/netns that holds the interface of its name, or holds
// nothing but loopback (its interface gone: unplugged), and that setup marked as its own
// (port_marks.h). Teardown and list touch no other namespace: one that another program made
// (a VPN's, an empty one) is left alone, and named to teardown it is refused. Setup takes a
// namespace of the interface's name that is shaped as a port, and marks it.
#pragma once

#include "cli/cli_options.h"

// The exit status: 0 done, 1 something could not be done (said on stderr), 2 bad input.
int RunPortsCommand(const CliOptions& options);
