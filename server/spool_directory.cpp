/*
 * Keeps a directory of numbered files in order of arrival. The host directory is made on first
 * use, and the next number is found once, from the highest number already listed, then counted up
 * in memory. fileNames lists only numbered names and sorts them, and the zero padding makes that
 * order numeric. reserveNumbersUpTo raises the counter so that a number used elsewhere is not
 * handed out again.
 */
#include "server/spool_directory.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/dosfile.h"
#include "platform/dospath.h"

namespace {

// Eight digits, a dot, then at least one more character: "00000012.A" passes, while "00000012."
// and "0000001x.ANS" do not.
bool isNumbered(const std::string& name) {
    return name.size() > 9 && name[8] == '.' &&
           std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SpoolDirectory::SpoolDirectory(std::string dosName) : dosName_(std::move(dosName)) {}

const std::string& SpoolDirectory::hostDirectory() {
    if (hostDirectory_.empty()) {
        // The parent is made before the directory itself (CTL before CTL\QUEUE); a name with no
        // backslash makes only itself.
        const std::size_t parentEnd = dosName_.rfind('\\');
        if (parentEnd != std::string::npos) platform::createDirectory(dosName_.substr(0, parentEnd));
        platform::createDirectory(dosName_);
        hostDirectory_ = platform::hostPath(dosName_);
    }
    return hostDirectory_;
}

std::uint32_t SpoolDirectory::numberOf(std::string_view name) {
    std::uint32_t number = 0;
    // Reads the leading digits of at most the first eight characters, so "00000012.ANS" gives 12;
    // a name with no leading digit leaves 0.
    std::from_chars(name.data(), name.data() + std::min<std::size_t>(name.size(), 8), number);
    return number;
}

void SpoolDirectory::findNextNumber() {
    if (nextNumber_ != 0) return;
    const std::vector<std::string> names = fileNames("");
    // Listing every suffix makes the last sorted name the highest number: 00000007.ANS and
    // 00000012.NODE1.BVX give 13, and an empty directory starts at 1.
    nextNumber_ = names.empty() ? 1 : numberOf(names.back()) + 1;
}

void SpoolDirectory::reserveNumbersUpTo(std::uint32_t number) {
    findNextNumber();
    // A counter at 5 with number 12 becomes 13; a counter already at 20 stays 20.
    nextNumber_ = std::max(nextNumber_, number + 1);
}

std::string SpoolDirectory::newFilePath(std::string_view suffix) {
    findNextNumber();
    char number[16];
    std::snprintf(number, sizeof number, "%08u", nextNumber_++);
    return hostDirectory() + "/" + number + std::string(suffix);
}

std::vector<std::string> SpoolDirectory::fileNames(std::string_view suffix) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostDirectory().c_str()), ::closedir);
    // A directory that cannot be opened gives an empty list.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (isNumbered(name) && name.ends_with(suffix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
