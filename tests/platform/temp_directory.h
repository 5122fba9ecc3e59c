// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bvx-platform-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place in pattern's buffer; if it fails, path_ stays empty
        // and the destructor then removes nothing.
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    // Copying is deleted so that exactly one object removes the directory.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

    const std::string& path() const { return path_; }
    // Joins with "/" and does no normalising, so dir / "a/b" gives path_ + "/a/b".
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the directory (making its directories); returns its path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        const std::string full = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // Binary mode writes the bytes unchanged, and the temporary stream is closed at the end of
        // the statement, so the file is complete before its path is returned.
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::string makeDirectory(const std::string& relative) const {
        std::filesystem::create_directories(*this / relative);
        return *this / relative;
    }

private:
    std::string path_;
};

inline std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copies the whole file; a file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

inline bool pathExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

inline void setModified(const std::string& path, time_t seconds) {
    // Sets both the access and the modification times to seconds, with zero microseconds.
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(path.c_str(), times);
}
