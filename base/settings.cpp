#include "base/settings.h"

#include "base/link_lost.h"
#include "base/secret_memory.h"

std::string g_iadAddress = settings_defaults::kIadAddress;
std::string g_loginUser = settings_defaults::kLoginUser;
std::string g_loginPassword = settings_defaults::kLoginPassword;
std::string g_connMode = settings_defaults::kConnMode;
std::string g_pppoeUser;
std::string g_pppoePassword;
std::string g_staticIp;
std::string g_staticMask;
std::string g_staticGateway;

std::atomic<int> g_linkLost{0};
int g_peerClosed = 0;
int g_errorCaption = 1;

void ResetSharedSettings() {
    g_iadAddress = settings_defaults::kIadAddress;
    g_loginUser = settings_defaults::kLoginUser;
    WipeSecret(g_loginPassword);
    WipeSecret(g_pppoePassword);
    g_loginPassword = settings_defaults::kLoginPassword;
    g_connMode = settings_defaults::kConnMode;
    g_pppoeUser.clear();
    g_pppoePassword.clear();
    g_staticIp.clear();
    g_staticMask.clear();
    g_staticGateway.clear();
    ClearLinkLost();
    g_peerClosed = 0;
    g_errorCaption = 1;
}
