// A directory of the server's own that keeps files in order of arrival,
// each named by an eight-digit number and a suffix (00000012.NODE1.BVX,
// 00000007.ANS): the request spool and the answer outbox.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SpoolDirectory {
public:
    explicit SpoolDirectory(std::string dosName);  // e.g. CTL\QUEUE

    const std::string& dosName() const { return dosName_; }
    // Host path of the directory, made (with its parent) on first use.
    const std::string& hostDirectory();
    // Host path for a new file: the next number, then `suffix` (".ANS", ".NODE1.BVX").
    std::string newFilePath(std::string_view suffix);
    // Names of the numbered files that end with `suffix`, in order of arrival.
    std::vector<std::string> fileNames(std::string_view suffix);
    // New files are numbered above `number`.
    void reserveNumbersUpTo(std::uint32_t number);
    // The number a numbered file name begins with.
    static std::uint32_t numberOf(std::string_view name);

private:
    void findNextNumber();

    std::string dosName_;
    std::string hostDirectory_;     // empty until made
    std::uint32_t nextNumber_ = 0;  // 0 until the directory has been looked at
};
