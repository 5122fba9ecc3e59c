/*
 * Turns bvx-index's arguments into an IndexerRequest. takeOptions removes --verbose, --max-age and
 * help or version words, leaving the command word and its operands. parseIndexerArguments matches
 * the command in any case, checks its operand count and converts each operand to normal form:
 * drive letters, disc numbers, DOS file names, find patterns and directories. Any bad value throws
 * ArgumentError with a message for the user; indexerHelp supplies the text shown for the help
 * action.
 */
#include "tools/index_arguments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "platform/letter_case.h"

namespace {

constexpr int largestDiscNumber = 999;
constexpr std::size_t longestBaseName = 8;
constexpr std::size_t longestExtension = 3;

// A DOS name character is a letter or digit (as std::isalnum reports) or one of the listed
// punctuation marks; the dot is not among them.
bool isDosNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

bool isDeviceName(const std::string& base) {
    static const std::array<const char*, 4> devices{"CON", "PRN", "AUX", "NUL"};
    if (std::find(devices.begin(), devices.end(), base) != devices.end()) return true;
    // COM or LPT followed by any single digit, COM0 included, counts as a device.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && std::isdigit(static_cast<unsigned char>(base[3]));
}

bool isWholeNumber(const std::string& text, long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text and report no error, so "12x", "" and out-of-range
    // values fail; a leading '-' is accepted, which callers check for themselves.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string findPattern(const std::string& text) {
    // Spaces, tabs and path separators are refused because find takes a bare name, not a path.
    if (text.empty() || text.find_first_of(" \t\\/:") != std::string::npos)
        throw ArgumentError("find takes a file name (* and ? allowed), not \"" + text + "\"");
    std::string pattern = platform::upperCased(text);
    // "readme" becomes "README." so it matches only a name without an extension, while "*.txt"
    // becomes "*.TXT" unchanged apart from case.
    if (pattern.find_first_of(".*?") == std::string::npos) pattern += '.';  // a name without extension: README.
    return pattern;
}

std::string existingDirectory(const std::string& text) {
    std::error_code error;
    if (!std::filesystem::is_directory(text, error))
        throw ArgumentError("the disc directory " + text + " does not exist or is not a directory");
    // The directory is returned absolute and normalised, with "." and ".." segments resolved
    // lexically.
    return std::filesystem::absolute(text).lexically_normal().string();
}

long maxAgeArgument(const std::string& text) {
    long days = 0;
    // Zero days is accepted; negative counts are refused.
    if (!isWholeNumber(text, days) || days < 0) throw ArgumentError("--max-age takes a number of days, not \"" + text + "\"");
    return days;
}

void expectCount(const std::vector<std::string>& words, std::size_t count, const char* usage) {
    if (words.size() != count) throw ArgumentError(std::string("usage: bvx-index ") + usage);
}

bool asksForHelp(const std::string& word) { return word == "--help" || word == "-h" || word == "/?" || word == "--version"; }

// The words that are not options, after the options are taken out.
std::vector<std::string> takeOptions(const std::vector<std::string>& arguments, IndexerRequest& request) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // The first help or version word ends option parsing with no words; later arguments go
        // unchecked, but an unknown option before it has already thrown.
        if (asksForHelp(word)) {
            request.action = word == "--version" ? IndexerAction::version : IndexerAction::help;
            return {};
        }
        if (word == "--verbose" || word == "-v") {
            request.verbose = true;
        } else if (word == "--max-age") {
            if (i + 1 == arguments.size()) throw ArgumentError("--max-age needs a number of days");
            // The ++i consumes the value, so "--max-age 5" does not leave "5" as a word.
            request.maxAgeDays = maxAgeArgument(arguments[++i]);
        } else if (word.starts_with("--")) {
            throw ArgumentError("unknown option " + word);
        } else {
            words.push_back(word);
        }
    }
    return words;
}

// Reached only with no words: help gives back the help or version request, anything else is a
// missing command.
bool helpAsked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), asksForHelp);
}

}  // namespace

char driveLetterArgument(const std::string& text) {
    // "d:" is reduced to "d" and checked again, so both forms give 'D'.
    if (text.size() == 2 && text[1] == ':') return driveLetterArgument(text.substr(0, 1));
    if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])))
        throw ArgumentError("the drive letter must be one letter A-Z, not \"" + text + "\"");
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

int discNumberArgument(const std::string& text) {
    long disc = -1;
    // The digit check also refuses what from_chars accepts: "-0" parses as 0 but is rejected,
    // while "007" passes as 7.
    if (!isWholeNumber(text, disc) || disc < 0 || disc > largestDiscNumber || text.find_first_not_of("0123456789") != std::string::npos)
        throw ArgumentError("the disc number must be a whole number 0-999 (0 for a plain drive), not \"" + text + "\"");
    return static_cast<int>(disc);
}

std::string indexFileArgument(const std::string& text) {
    // Everything up to the last \, / or : is dropped; when none is found npos + 1 wraps to 0 and
    // the whole text is kept. "C:\DISKINFO\disc3" becomes "DISC3", then "DISC3.DBF" with the
    // default extension.
    const std::string name = platform::upperCased(text.substr(text.find_last_of("\\/:") + 1));
    // The first dot splits the name, so "A.B.C" gets extension "B.C", which fails because a dot is
    // not a name character.
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "DBF" : name.substr(dot + 1);
    const auto valid = [](const std::string& part) { return std::all_of(part.begin(), part.end(), isDosNameCharacter); };
    // A trailing dot, as in "DISC3.", leaves an empty extension, which is refused rather than
    // defaulted to DBF.
    if (base.empty() || base.size() > longestBaseName || extension.size() > longestExtension || !valid(base) ||
        !valid(extension) || extension.empty())
        throw ArgumentError("the index table must have a DOS name of up to 8 letters and a 3-letter extension "
                            "(DISC0003.DBF), not \"" + text + "\"");
    if (isDeviceName(base)) throw ArgumentError("\"" + text + "\" is a DOS device name, not a file name");
    return base + "." + extension;
}

IndexerRequest parseIndexerArguments(const std::vector<std::string>& arguments) {
    IndexerRequest request;
    const std::vector<std::string> words = takeOptions(arguments, request);
    if (words.empty()) {
        if (helpAsked(arguments)) return request;
        throw ArgumentError("a command is missing; bvx-index --help lists them");
    }
    // DRIVE is accepted as another word for ADD; REINDEX takes the same operands as REMOVE.
    const std::string command = platform::upperCased(words[0]);
    if (command == "/C") {
        expectCount(words, 1, "/C [--max-age DAYS] [--verbose]");
        request.action = IndexerAction::refresh;
    } else if (command == "ADD" || command == "DRIVE") {
        expectCount(words, 4, "add LETTER DISKNUM NDXFILE");
        request.action = IndexerAction::add;
        request.letter = driveLetterArgument(words[1]);
        request.disc = discNumberArgument(words[2]);
        request.ndxFile = indexFileArgument(words[3]);
    } else if (command == "REMOVE" || command == "REINDEX") {
        expectCount(words, 3, command == "REMOVE" ? "remove LETTER DISKNUM" : "reindex LETTER DISKNUM");
        request.action = command == "REMOVE" ? IndexerAction::remove : IndexerAction::reindex;
        request.letter = driveLetterArgument(words[1]);
        request.disc = discNumberArgument(words[2]);
    } else if (command == "LIST") {
        expectCount(words, 1, "list");
        request.action = IndexerAction::list;
    } else if (command == "FIND") {
        expectCount(words, 2, "find NAME");
        request.action = IndexerAction::find;
        request.pattern = findPattern(words[1]);
    } else if (command == "DISC") {
        expectCount(words, 3, "disc DIRECTORY NDXFILE");
        request.action = IndexerAction::disc;
        // The table name is checked before the directory, so a bad table name is reported even
        // when the directory is missing too.
        request.ndxFile = indexFileArgument(words[2]);
        request.directory = existingDirectory(words[1]);
    } else {
        throw ArgumentError("unknown command " + words[0] + "; bvx-index --help lists them");
    }
    return request;
}

std::string indexerHelp() {
    return "usage: bvx-index COMMAND   (run in the server directory)\n"
           "  /C [--max-age DAYS]       index every disc of the drive table whose index table is\n"
           "                            missing, damaged or older than DAYS; changer discs are\n"
           "                            loaded with the configured disc-change command first\n"
           "  add LETTER DISKNUM NDXFILE   add a drive-table row (DISKNUM 0: a plain drive)\n"
           "  remove LETTER DISKNUM     remove that disc's rows (its index table is kept)\n"
           "  reindex LETTER DISKNUM    index that disc now\n"
           "  list                      each row with its index status, file count and date\n"
           "  find NAME                 which discs and directories hold a file (* and ? allowed)\n"
           "  disc DIRECTORY NDXFILE    index a directory into DISKINFO\\NDXFILE\n"
           "Options: --verbose lists the names left out; --help; --version.\n"
           "Exit status: 0 done, 1 failed (or find found nothing), 2 bad arguments.\n";
}
