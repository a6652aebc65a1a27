// The application object: its start-up checks and the wizard it runs.
#pragma once

#include "base/instance_guard.h"

class CSetupApp {
  public:
    static constexpr const char* kGuardName = "Tarnvex_mini";

    // The whole program: the start-up checks, then the wizard's pages. Always false.
    bool InitInstance();

    // True when the wizard may run; false (after its message, if any) when it must not.
    bool StartUp();

    // The process's exit status once InitInstance has returned: 1 after a fatal start-up
    // error, else 0.
    int ExitStatus() const { return m_exitStatus; }

    CInstanceGuard m_guard;

  private:
    int m_exitStatus = 0;
};
