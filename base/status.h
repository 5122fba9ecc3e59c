// Status: the one result of everything that can fail below the screen. A
// failure is made once where it happens (a code, the system's reason, the
// file or name concerned) and carried up unchanged; whoever must show it to
// a node or the operator forms its text from it.
#pragma once

#include <string>
#include <utility>
#include <variant>

// What kind of failure a Status holds.
enum class StatusCode : unsigned char {
    ok,
    notFound,         // a file, directory, record or name that is not there
    alreadyExists,    // a name that must be new is taken
    accessDenied,     // refused: permissions, the node policy, the server's own files
    invalidName,      // a name or path that cannot be used as written
    invalidArgument,  // a value, switch or line that cannot be read
    damaged,          // a file whose contents are not what they must be
    noSpace,          // the disc or the file-size limit is full
    ioError,          // any other failed system call
    busy,             // held by another (a lock, a file still being written)
    timedOut,         // a limit passed before it ended
    failed            // a program or command ended in failure
};

class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    // A failure of `code`: `reason` says why in words a person reads, `name`
    // is the file, table or name concerned (may be empty).
    Status(StatusCode code, std::string reason, std::string name = {});

    // Success, spelled out.
    static Status success() { return Status(); }
    // A failed system call: code and reason from `errorNumber`, for `name`.
    static Status fromErrno(int errorNumber, std::string name = {});

    // True for success.
    bool ok() const { return code_ == StatusCode::ok; }
    StatusCode code() const { return code_; }
    // The errno it was made from, 0 when it was not a system call's.
    int systemError() const { return systemError_; }
    // Why it failed ("No space left on device", "has no index on FILENAME").
    const std::string& reason() const { return reason_; }
    // The file or name concerned; empty when none.
    const std::string& name() const { return name_; }
    // The same failure naming `name` instead (success stays success).
    Status withName(std::string name) const;
    // The same failure with `context` before its reason ("cannot open: ...").
    Status withContext(const std::string& context) const;
    // "name: reason", or the reason alone when there is no name; "" on success.
    std::string toString() const;

private:
    StatusCode code_ = StatusCode::ok;
    int systemError_ = 0;
    std::string reason_;
    std::string name_;
};

// The StatusCode a system error number falls under.
StatusCode statusCodeOf(int errorNumber);

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::move(value)) {}  // NOLINT: a value converts implicitly
    // A failure; `status` must not be ok.
    Result(Status status) : held_(std::move(status)) {}  // NOLINT: a failure converts implicitly

    bool ok() const { return std::holds_alternative<T>(held_); }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    T& value() & { return std::get<T>(held_); }
    const T& value() const& { return std::get<T>(held_); }
    T&& value() && { return std::get<T>(std::move(held_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // Why there is no value; success when there is one.
    Status status() const { return ok() ? Status() : std::get<Status>(held_); }

private:
    std::variant<T, Status> held_;
};
