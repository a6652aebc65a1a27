// What went wrong with a queue operation, as a value: the kind a caller decides on, the
// server's SQLSTATE and libpq's message, with any password of the connection's words taken
// out of it.
#pragma once

#include <string>
#include <utility>
#include <variant>

struct QueueError {
    enum class Kind {
        Connection,  // no connection, or the connection was lost during the statement
        Denied,      // the role may not do this (SQLSTATE 42501)
        Version,     // the queue was made by a newer program
        Invalid,     // the caller's rows or arguments were refused before anything was sent
        Conflict,    // a unique rule of the queue refused it (SQLSTATE 23505)
        Server,      // any other error the server reported
    };
    Kind kind = Kind::Server;
    std::string sqlstate;      // five characters, empty when the server said nothing
    std::string message;       // English (libpq's or the server's own), one line
    std::string constraint{};  // the rule that refused it, when the server named one
};

// A value or the error in its place.
template <class T>
class Outcome {
  public:
    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(QueueError error) : m_value(std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_value); }
    const T& value() const { return std::get<0>(m_value); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const QueueError& error() const { return std::get<1>(m_value); }

  private:
    std::variant<T, QueueError> m_value;
};

// For operations with nothing to give back but success.
struct Done {};
