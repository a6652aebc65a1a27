// Process-wide values: the wizard's settings, which its pages fill and read (the apply page
// hands them on as a WanConfig and a LoginAccount), and the command channel's own state (the
// address that answered, the flags of a lost link and of a closed connection). Texts are byte
// strings in the device's code page (GBK), exactly as sent to the IAD.
#pragma once

#include <atomic>
#include <string>

#include "base/iad_constants.h"

extern std::string g_iadAddress;
extern std::string g_loginUser;
extern std::string g_loginPassword;
extern std::string g_connMode;
extern std::string g_pppoeUser;
extern std::string g_pppoePassword;
extern std::string g_staticIp;
extern std::string g_staticMask;
extern std::string g_staticGateway;

// Written by the link monitor's thread, read by the command exchange on the UI thread.
extern std::atomic<int> g_linkLost;
extern int g_peerClosed;
extern int g_errorCaption;

namespace settings_defaults {
inline constexpr const char* kIadAddress = kIadFirstAddress;
inline constexpr const char* kLoginUser = "root";
inline constexpr const char* kLoginPassword = "pelko";
inline constexpr const char* kConnMode = "none";
}  // namespace settings_defaults

// Puts every value back to its initial state (tests use it between cases).
void ResetSharedSettings();
