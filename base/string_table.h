// The string table: every user-visible text, looked up by its number.
#pragma once

#include <QString>
#include <vector>

// The entries, named by what they say.
namespace string_id {
inline constexpr int kSocketInitFailed = 103;  // the socket library did not start
inline constexpr int kAccept = 105;            // "我同意"
inline constexpr int kDecline = 106;           // "我不同意"
inline constexpr int kPppoeMode = 107;         // the mode page's buttons
inline constexpr int kDhcpMode = 108;
inline constexpr int kStaticMode = 109;
inline constexpr int kOk = 110;          // "確定": every box's button, the pages' confirm button
inline constexpr int kChooseMode = 111;  // the mode page's prompt
inline constexpr int kPppoeUserLabel = 112;
inline constexpr int kPppoePasswordLabel = 113;
inline constexpr int kAddressLabel = 114;
inline constexpr int kMaskLabel = 115;
inline constexpr int kGatewayLabel = 116;
inline constexpr int kNoPppoeUser = 120;
inline constexpr int kNoPppoePassword = 121;
inline constexpr int kPppoeUserTooLong = 122;
inline constexpr int kPppoePasswordTooLong = 123;
inline constexpr int kBadAddress = 124;
inline constexpr int kBadMask = 125;
inline constexpr int kBadGateway = 126;
inline constexpr int kFirstFieldTo223 = 127;  // an address's first field above 223
inline constexpr int kHostPartZero = 128;
inline constexpr int kChannelFailed = 133;  // the IAD did not take the configuration
inline constexpr int kIadBusy = 134;
inline constexpr int kNoIad = 135;
inline constexpr int kSettingPppoe = 137;  // the apply page's line for each mode
inline constexpr int kSettingDhcp = 138;
inline constexpr int kSettingStatic = 139;
inline constexpr int kConfigured = 140;
inline constexpr int kVersionLabel = 145;
inline constexpr int kLoopbackAddress = 149;  // an address's first field of 127
inline constexpr int kFirstFieldFrom1 = 150;  // a first field of 0
inline constexpr int kDifferentNetworks = 151;
inline constexpr int kUnsafePppoeUser = 152;
inline constexpr int kUnsafePppoePassword = 153;
inline constexpr int kLoginRefused = 154;
}  // namespace string_id

// The text of entry `id`; empty when there is no such entry.
QString LoadResString(int id);

// The agreement page's text: entries 141, 142, 143, 144, 146, 147 and 148 joined as they
// stand (145 is the version label and not part of it).
QString LoadAgreementText();

// Every entry number the table holds, ascending.
std::vector<int> ResStringIds();
