// Error objects: every failure of the data layer, of starting a program and
// of writing the activity log travels as one of these, carrying its message.
// One made from a Status (a failure below the screen the operator must see)
// carries that Status too, its reason as the message.
#pragma once

#include <exception>
#include <string>

#include "base/status.h"

class MessageError : public std::exception {
public:
    explicit MessageError(std::string message) : message_(std::move(message)) {}
    explicit MessageError(Status status) : message_(status.reason()), status_(std::move(status)) {}
    MessageError(const MessageError&) = default;
    MessageError& operator=(const MessageError&) = default;
    ~MessageError() override = default;

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The failure it was made from; failed with the message when it was made from a text.
    Status status() const { return status_.ok() ? Status(StatusCode::failed, message_) : status_; }

private:
    std::string message_;
    Status status_;
};

// Tables and field values.
class DatabaseError : public MessageError {
public:
    using MessageError::MessageError;
};

// Reading a directory-search record that holds no entry.
class FileBufferError : public MessageError {
public:
    using MessageError::MessageError;
};

// A system call that failed: the message is the system's text for errno,
// taken at construction.
class SystemError : public MessageError {
public:
    SystemError();
    explicit SystemError(int errorNumber);
    // A failed system call's Status (Status::fromErrno): its reason, the system's text, is the message.
    explicit SystemError(Status status) : MessageError(std::move(status)) {}
};
