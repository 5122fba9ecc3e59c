// The companion indexer's command line, read and checked: every argument
// validated before anything is written, a bad one reported as an
// ArgumentError (exit status 2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

// A command line the indexer cannot carry out.
class ArgumentError : public MessageError {
public:
    using MessageError::MessageError;
};

enum class IndexerAction { help, version, refresh, add, remove, list, find, reindex, disc };

struct IndexerRequest {
    IndexerAction action = IndexerAction::help;
    char letter = 0;                 // add, remove, reindex: A-Z
    int disc = 0;                    // add, remove, reindex: 0-999
    std::string ndxFile;             // add, disc: an 8.3 name (in DISKINFO\)
    std::string directory;           // disc: the host directory to index
    std::string pattern;             // find: a file name, * and ? allowed, upper case
    bool verbose = false;            // list every name left out
    std::optional<long> maxAgeDays;  // /C: also redo index tables older than this
};

// Reads the arguments (without the program name). Throws ArgumentError.
IndexerRequest parseIndexerArguments(const std::vector<std::string>& arguments);

// A drive letter: one letter, either case; gives it upper-cased.
char driveLetterArgument(const std::string& text);
// A disc number 0-999 (0: a plain drive), digits only.
int discNumberArgument(const std::string& text);
// An index table name as NDXFILE holds it: a DOS 8.3 name, upper-cased,
// .DBF added when it has no extension; a directory before it is dropped,
// since index tables always live in DISKINFO\.
std::string indexFileArgument(const std::string& text);

// The text --help prints.
std::string indexerHelp();
