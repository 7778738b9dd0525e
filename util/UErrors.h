// The exception family of the system: every failure carries the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace ostrella {

// Base of every failure the system raises; what() is the user's message, letter for letter.
class EOstrellaError : public std::runtime_error {
public:
    explicit EOstrellaError(const std::string& message) : std::runtime_error(message) {}
};

// A failure of input the user supplied: a file, a setting, a value.
class EConvertError : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// A session file that cannot run as it is (no [Load] section, a key with a value it cannot
// take). what() is "Invalid session file \"" + file + "\": " + reason; a reason about one key
// names its section, the key and the value, as KeyReason builds it.
class EInvalidSessionError : public EConvertError {
public:
    EInvalidSessionError(const std::string& file, const std::string& reason)
        : EConvertError("Invalid session file \"" + file + "\": " + reason) {}
    // "[" + section + "] " + key + " \"" + value + "\" " + problem.
    static std::string KeyReason(const std::string& section, const std::string& key, const std::string& value,
                                 const std::string& problem) {
        return "[" + section + "] " + key + " \"" + value + "\" " + problem;
    }
};

// A failure reported by the database server or its client library. ErrorCode() is the
// server's or client library's error number (0 when none is known).
class EDatabaseError : public EOstrellaError {
public:
    explicit EDatabaseError(const std::string& message, unsigned errorCode = 0)
        : EOstrellaError(message), m_errorCode(errorCode) {}
    unsigned ErrorCode() const { return m_errorCode; }

private:
    unsigned m_errorCode;
};

// A failure of the operating system while reading or writing a file. ErrorCode() is the
// system's error number (errno); what() names the file and the failure.
class EInOutError : public EOstrellaError {
public:
    EInOutError(int errorCode, const std::string& message) : EOstrellaError(message), m_errorCode(errorCode) {}
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

}  // namespace ostrella
