// Error objects: every failure of the data layer, of starting a program and
// of writing the activity log travels as one of these, carrying its message.
#pragma once

#include <exception>
#include <string>

class MessageError : public std::exception {
public:
    explicit MessageError(std::string message) : message_(std::move(message)) {}
    MessageError(const MessageError&) = default;
    MessageError& operator=(const MessageError&) = default;
    ~MessageError() override = default;

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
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
};
