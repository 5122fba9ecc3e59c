// An open file descriptor with one owner: closed when the owner goes, on
// every way out. Also the write loop that every writer of raw bytes needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes every byte, retrying short and interrupted writes; false when a
// write fails.
bool writeAll(int fd, std::string_view bytes);

// Every byte from the descriptor's offset to its end; nullopt when a read fails.
std::optional<std::string> readAll(int fd);

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool writeAll(std::string_view bytes) const { return platform::writeAll(fd_, bytes); }
    // Closes it now: 0, or -1 with errno set when the close failed (a write
    // the system had kept back may fail only here).
    int close();
    // Writes every byte and closes; false when the writes or the close failed.
    bool writeAllAndClose(std::string_view bytes);

private:
    int fd_;
};

}  // namespace platform
