/*
 * Keeps a request's note as an append-only file of length-prefixed records and turns it back into
 * a RequestProgress. readRequestProgress walks the text record by record through nextRecord and
 * apply, stops at the first incomplete record, and remembers how many bytes were whole;
 * RequestNote::read then truncates the file to that length. Every note* method builds one record
 * and hands it to append. append writes it either through the descriptor shared while any Held
 * lives or through one opened and closed for that record alone, and cuts a partly written record
 * back off the file.
 */
#include "server/request_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/fault_point.h"
#include "platform/file_descriptor.h"

namespace {

// One parsed record: its kind letter and a view into the note's text, valid only while that text
// lives.
struct Record {
    char kind = 0;
    std::string_view text;
};

// The record at `at`, moving `at` past it; nothing when the rest is not a whole record.
std::optional<Record> nextRecord(std::string_view note, std::size_t& at) {
    // Example: "C 5\nhello" gives kind 'C', a length read between index 2 and the line feed at 3,
    // text "hello", and `at` moved to 9. The caller keeps `at` inside the note.
    Record record;
    std::size_t numberAt = at;
    // Notes of earlier versions hold results only, as "<length>\n<text>".
    if (note[at] < '0' || note[at] > '9') {
        // A kind letter must be followed by a blank and room for a length; otherwise the rest
        // counts as cut short.
        if (at + 2 > note.size() || note[at + 1] != ' ') return std::nullopt;
        record.kind = note[at];
        numberAt = at + 2;
    } else {
        record.kind = 'C';
    }
    const std::size_t lineEnd = note.find('\n', numberAt);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(note.data() + numberAt, note.data() + lineEnd, length);
    // The length must be digits filling the whole line and no longer than what follows the line
    // feed, so a text cut short ends the walk.
    if (error != std::errc{} || end != note.data() + lineEnd || length > note.size() - lineEnd - 1) return std::nullopt;
    record.text = note.substr(lineEnd + 1, length);
    at = lineEnd + 1 + length;
    return record;
}

// "response.flg 1234 310": the flag, the temporary's inode and size.
void readSending(RequestProgress& progress, std::string_view text) {
    // Both blanks are needed. A number that fails to parse leaves the inode or size as it was,
    // while the state is still set to sending.
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    if (second == std::string_view::npos) return;
    NotedAnswer& answer = progress.answers[std::string(text.substr(0, first))];
    answer.state = NotedAnswer::State::sending;
    std::from_chars(text.data() + first + 1, text.data() + second, answer.temporary.inode);
    std::from_chars(text.data() + second + 1, text.data() + text.size(), answer.temporary.size);
}

// "00000012.NODE1.BVX 29 13": the file, the bytes it keeps, the number of the file for the rest.
void readMoved(RequestProgress& progress, std::string_view text) {
    const std::size_t second = text.rfind(' ');
    // Blanks are sought from the right, so the last two numbers split off even if the name has
    // blanks; a blank at position 0 stops the search rather than letting second - 1 wrap around.
    const std::size_t first = second == std::string_view::npos || second == 0 ? second : text.rfind(' ', second - 1);
    if (first == std::string_view::npos) return;
    // A later record for the same file overwrites the earlier values.
    MovedLines& moved = progress.moved[std::string(text.substr(0, first))];
    std::from_chars(text.data() + first + 1, text.data() + second, moved.bytesRead);
    std::from_chars(text.data() + second + 1, text.data() + text.size(), moved.number);
}

void apply(RequestProgress& progress, const Record& record) {
    const std::string text(record.text);
    switch (record.kind) {
        case 'C': progress.results.push_back(text); break;
        case 'J': progress.joinedFiles.push_back(text); break;
        case 'N': progress.requestName = text; break;
        case 'S': readSending(progress, record.text); break;
        // Resets the answer to its default: state none and an empty temporary.
        case 'U': progress.answers[text] = NotedAnswer{}; break;
        case 'O': progress.answers[text].state = NotedAnswer::State::handedOver; break;
        case 'M': readMoved(progress, record.text); break;
        default: break;  // a kind of a later version: passed over
    }
}

}  // namespace

RequestProgress readRequestProgress(std::string_view text) {
    RequestProgress progress;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::optional<Record> record = nextRecord(text, at);
        if (!record) break;
        apply(progress, *record);
        // Advanced only after a whole record, so any trailing bytes of a record cut short are left
        // out of it.
        progress.wholeLength = at;
    }
    return progress;
}

RequestProgress RequestNote::read() const {
    // No path or an unreadable file gives an empty progress, the same as a note that says nothing.
    const std::optional<std::string> text = path_.empty() ? std::nullopt : platform::readFileBytes(path_);
    if (!text) return {};
    RequestProgress progress = readRequestProgress(*text);
    // Truncating to the whole length removes the record cut short, so the next append follows a
    // whole one.
    if (progress.wholeLength < text->size() && ::truncate(path_.c_str(), static_cast<off_t>(progress.wholeLength)) != 0)
        progress = {};  // cannot be mended: the request starts again from its first command
    return progress;
}

// Shared by a note and its copies; holders counts live Held objects, and append opens fd lazily.
struct RequestNote::Descriptor {
    int holders = 0;  // Helds alive
    int fd = -1;      // open while held and written to
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

RequestNote::RequestNote(std::string hostPath) : path_(std::move(hostPath)), descriptor_(std::make_shared<Descriptor>()) {}

RequestNote::Held::Held(std::shared_ptr<Descriptor> descriptor) : descriptor_(std::move(descriptor)) {
    if (descriptor_) ++descriptor_->holders;
}

// A moved-from Held has a null descriptor, so only the last live holder closes the file.
RequestNote::Held::~Held() {
    if (descriptor_ && --descriptor_->holders == 0) descriptor_->close();
}

RequestNote::Held RequestNote::holdOpen() const { return Held(descriptor_); }

namespace {

// Writes the record at the note's end; the bytes written, all of them when errno is 0.
std::size_t writeRecord(int fd, std::string_view record) {
    std::size_t written = 0;
    // errno is cleared first and again after each successful write, so it is 0 on return only when
    // every byte went out.
    errno = 0;
    while (written < record.size()) {
        const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes would loop forever; it is reported as EIO instead.
            if (n == 0) errno = EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
        errno = 0;
    }
    return written;
}

int openForAppending(const std::string& path) {
    // O_APPEND puts each write at the current end; O_NOFOLLOW refuses a symbolic link in the
    // note's place.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Cuts `written` bytes of a record cut short off the note's end.
void cutOff(int fd, const std::string& path, std::size_t written) {
    struct stat now;
    const bool known = fd >= 0 ? ::fstat(fd, &now) == 0 : ::stat(path.c_str(), &now) == 0;
    // The bytes to cut are taken to be the file's last; when the file is shorter than them,
    // nothing is cut.
    if (!known || static_cast<std::uint64_t>(now.st_size) < written) return;
    const off_t before = now.st_size - static_cast<off_t>(written);
    [[maybe_unused]] const int cut = fd >= 0 ? ::ftruncate(fd, before) : ::truncate(path.c_str(), before);
}

}  // namespace

Status RequestNote::append(char kind, std::string_view text, const char* step) const {
    // For kind 'C' and text "ok" the record is "C 2\nok".
    std::string record(1, kind);
    record += " " + std::to_string(text.size()) + "\n";
    record += text;
    const bool held = descriptor_ && descriptor_->holders > 0;
    // While held, the shared descriptor is opened at the first record and kept; a failed open
    // leaves it at -1, so the next append tries again.
    if (held && descriptor_->fd < 0) descriptor_->fd = openForAppending(path_);
    // Unheld, a descriptor of its own is opened here and closed before returning.
    platform::FileDescriptor own(held ? -1 : openForAppending(path_));
    const int fd = held ? descriptor_->fd : own.get();
    if (fd < 0) return Status::fromErrno(errno, path_);
    std::size_t written = 0;
    const int error = platform::atFaultPoints(step, [&] {
        written = writeRecord(fd, record);
        return errno;
    });
    if (error != 0) cutOff(fd, path_, written);  // a record cut short must not stay
    const int closeError = held || own.close() == 0 ? 0 : errno;
    // A failed close makes the whole record count as unwritten: it is cut by path, since the
    // descriptor is gone.
    if (error == 0 && closeError != 0) cutOff(-1, path_, written);
    return error == 0 && closeError == 0 ? Status() : Status::fromErrno(error != 0 ? error : closeError, path_);
}

Status RequestNote::noteResult(std::string_view result) const { return append('C', result, "note a command's result"); }

Status RequestNote::noteJoined(std::string_view spoolFileName) const {
    return append('J', spoolFileName, "note a file added to a request");
}

Status RequestNote::noteName(std::string_view requestName) const {
    return append('N', requestName, "note a request's long name");
}

Status RequestNote::noteSending(std::string_view flagName, const platform::FlagTemporary& temporary) const {
    const std::string text =
        std::string(flagName) + " " + std::to_string(temporary.inode) + " " + std::to_string(temporary.size);
    return append('S', text, "note an answer about to be renamed");
}

Status RequestNote::noteNotSent(std::string_view flagName) const {
    return append('U', flagName, "note an answer not renamed");
}

Status RequestNote::noteHandedOver(std::string_view flagName) const {
    return append('O', flagName, "note an answer handed to the outbox");
}

Status RequestNote::noteMoved(std::string_view spoolFileName, const MovedLines& lines) const {
    const std::string text =
        std::string(spoolFileName) + " " + std::to_string(lines.bytesRead) + " " + std::to_string(lines.number);
    return append('M', text, "note lines about to be moved out of a request file");
}

Status RequestNote::discard() const {
    if (descriptor_) descriptor_->close();  // a held note is closed before it goes
    const int error = platform::atFaultPoints("remove a request's note", [&] { return ::unlink(path_.c_str()) == 0 ? 0 : errno; });
    // A note already missing counts as removed.
    return error == 0 || error == ENOENT ? Status() : Status::fromErrno(error, path_);
}
