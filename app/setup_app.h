// The application object: its start-up checks and the wizard it runs.
#pragma once

#include "app/instance_guard.h"

class CSetupApp {
  public:
    static constexpr const char* kGuardName = "Tarnvex_mini";

    // The whole program: the start-up checks, then the wizard's pages. Always false.
    bool InitInstance();

    // True when the wizard may run; false (after its message, if any) when it must not.
    bool StartUp();

    CInstanceGuard m_guard;
};
