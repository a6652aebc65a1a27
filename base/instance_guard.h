// Marks that one copy of the wizard runs: an exclusive lock on a file in the user's private
// runtime directory. The kernel drops the lock when the process ends, however it ends, and
// a second open and lock of the same file fails even inside the same process.
#pragma once

#include <string>

class CInstanceGuard {
  public:
    CInstanceGuard() = default;
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    // 1 when no other holder of `name` existed (also when no marker could be made at all; the
    // first time that happens one line on stderr says so), 0 when one did: the guard then forgets
    // its handle and raises the other program's window of class `name`, if there is one.
    int Acquire(const std::string& name);

    bool HoldsHandle() const { return m_hMutex >= 0; }
    const std::string& Name() const { return m_strName; }

  private:
    int m_hMutex = -1;  // the locked file's descriptor; -1 while no handle is held
    std::string m_strName;
    bool m_toldNoMarker = false;
};
