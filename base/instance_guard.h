// Marks that one copy of the wizard runs: an exclusive lock on a file in the user's private
// runtime directory. The kernel drops the lock when the process ends, however it ends, and
// a second open and lock of the same file fails even inside the same process.
#pragma once

#include <functional>
#include <string>

// The name every front end guards with: a wizard and a command line never talk to one device
// at once.
inline constexpr const char* kInstanceName = "Tarnvex_mini";

class CInstanceGuard {
  public:
    // What a front end does to the other program's window of class `name` when it finds the
    // name held: the wizard raises it (window_lookup.h); nothing when empty.
    using RaiseOther = std::function<void(const std::string& name)>;

    CInstanceGuard() = default;
    explicit CInstanceGuard(RaiseOther raiseOther) : m_raiseOther(std::move(raiseOther)) {}
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    // 1 when no other holder of `name` existed (also when no marker could be made at all; the
    // first time that happens one line on stderr says so), 0 when one did: the guard then forgets
    // its handle and raises the other program's window of class `name` (RaiseOther).
    int Acquire(const std::string& name);

    bool HoldsHandle() const { return m_hMutex >= 0; }
    const std::string& Name() const { return m_strName; }

  private:
    RaiseOther m_raiseOther;
    int m_hMutex = -1;  // the locked file's descriptor; -1 while no handle is held
    std::string m_strName;
    bool m_toldNoMarker = false;
};
