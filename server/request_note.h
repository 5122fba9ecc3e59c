// The note a request keeps in the spool beside its file (NAME.BVX.DONE): what
// has happened to it, so that a server started after a kill, a crash or a
// power cut goes on where it stopped and answers it exactly once. Records are
// only ever appended, each in one write: the result of each command that has
// run, in order; later files of the same name added to it; its real name when
// its spool name had to be shortened; and, for each answer flag, that the
// answer lies written under its temporary name (its inode and size) and is
// about to be renamed, that it was not, or that it went to the outbox.
//
// A record is a kind letter, a blank, the length of its text, a line feed and
// the text. A record cut short (by a full disc) is cut off the file before
// anything is appended, so later records follow whole ones.
//
// A service turn holds the note open (`holdOpen`): its results and its
// answer's records then go through one descriptor instead of an open and a
// close each. No record waits in the server: each is written when noted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/dosfile.h"

// Where one answer flag of a request stands, by its note.
struct NotedAnswer {
    enum class State { none, sending, handedOver };
    State state = State::none;
    platform::FlagTemporary temporary;  // while sending: the temporary file written
};

// Lines added to a file of the request after it was read, moved into a request file of their own.
struct MovedLines {
    std::uint64_t bytesRead = 0;  // the file keeps this much
    std::uint32_t number = 0;     // the spool number of the file the rest goes to
};

// What a note says.
struct RequestProgress {
    std::vector<std::string> results;             // of the commands that have run, in order
    std::vector<std::string> joinedFiles;         // spool names of the files added to the request
    std::string requestName;                      // its real name; empty when the spool name holds it
    std::map<std::string, NotedAnswer> answers;   // by flag name (response.flg, startdl.flg)
    std::map<std::string, MovedLines> moved;      // by spool name of the file they were added to; the last
    std::size_t wholeLength = 0;                  // bytes of whole records
};

// Reads a note's text; a record cut short at its end is left out.
RequestProgress readRequestProgress(std::string_view text);

class RequestNote {
    struct Descriptor;

public:
    RequestNote() = default;
    explicit RequestNote(std::string hostPath);

    // While a Held lives, records of the note (and of its copies) are written
    // through one open descriptor; the last Held to go closes it.
    class Held {
    public:
        Held() = default;
        explicit Held(std::shared_ptr<Descriptor> descriptor);
        Held(Held&&) = default;
        Held& operator=(Held&&) = default;
        ~Held();

    private:
        std::shared_ptr<Descriptor> descriptor_;
    };
    // Holds the note open (opened at its first record) until the Held goes.
    Held holdOpen() const;

    const std::string& hostPath() const { return path_; }
    // What the note says (nothing when there is no note); a record cut short
    // at its end is cut off the file.
    RequestProgress read() const;

    Status noteResult(std::string_view result) const;
    Status noteJoined(std::string_view spoolFileName) const;
    Status noteName(std::string_view requestName) const;
    Status noteSending(std::string_view flagName, const platform::FlagTemporary& temporary) const;
    Status noteNotSent(std::string_view flagName) const;
    Status noteHandedOver(std::string_view flagName) const;
    Status noteMoved(std::string_view spoolFileName, const MovedLines& lines) const;
    // Removes the note: the last step of a request's leaving the spool.
    Status discard() const;

private:
    Status append(char kind, std::string_view text, const char* step) const;

    std::string path_;
    std::shared_ptr<Descriptor> descriptor_;  // shared by the copies: the note held open
};
