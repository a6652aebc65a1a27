// The application object: its start-up checks and the wizard it runs.
#pragma once

#include "app/window_lookup.h"
#include "base/instance_guard.h"

class CSetupApp {
  public:
    // The whole program: the start-up checks, then the wizard's pages. Always false.
    bool InitInstance();

    // True when the wizard may run; false (after its message, if any) when it must not.
    bool StartUp();

    // The process's exit status once InitInstance has returned: 1 after a fatal start-up
    // error, else 0.
    int ExitStatus() const { return m_exitStatus; }

    // A second copy raises the running wizard's window.
    CInstanceGuard m_guard{[](const std::string& name) { ActivateWindowOfClass(name); }};

  private:
    int m_exitStatus = 0;
};
