#pragma once

#include <exception>
#include <string>

// The framework's exception classes. Every error the framework and the component set raise derives from
// Exception, which carries a message text and a help context.
namespace kx::fw {

class Exception : public std::exception {
public:
    explicit Exception(std::string message, int helpContext = 0)
        : message_(std::move(message)), helpContext_(helpContext) {}

    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    int HelpContext() const { return helpContext_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    int helpContext_;
};

// An operation the user called off (a file choice cancelled): it ends what runs without being an error, so
// HandleException shows no message for it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// A component named wrongly or twice.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written, or whose text is not what was expected.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// An index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A text or value that cannot be converted, a format that does not fit its arguments, an assignment
// between incompatible objects.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An operation the object's state does not allow (a window without a parent, focus on a hidden control).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A call of an operation that a class leaves to its descendants and that the descendant did not supply.
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception("Abstract Error") {}
};

// A stream that cannot be read, written or opened as asked.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// Fewer bytes could be read than were asked for.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Fewer bytes could be written than were given.
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A file that cannot be opened or made.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Input/output error codes carried by EInOutError.
constexpr int IoFileNotFound = 2;
constexpr int IoAccessDenied = 5;
constexpr int IoReadError = 100;
constexpr int IoWriteError = 101;
constexpr int IoInvalidNumber = 106;

} // namespace kx::fw
