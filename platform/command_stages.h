// One DOS command line taken apart: its pipe stages, each with its words
// (double quotes keep blanks and the characters < > | inside one word) and its
// redirections "< source", "> target" and ">> target".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CommandStage {
    std::string text;                 // the stage without its redirections, quotes kept
    std::vector<std::string> words;   // the words of text, quotes removed
    std::string inputFrom;            // "< source", empty when none
    bool redirectedInput = false;     // a '<' outside quotes, with or without a name after it
    std::string outputTo;             // "> target" or ">> target"
    bool redirectedOutput = false;
    bool appendOutput = false;
};

// The stages of the line in order, split at each '|' outside quotes; empty
// stages are kept (the interpreter reports them).
std::vector<CommandStage> parseCommandStages(std::string_view line);

// The words of a text: runs of characters other than blanks, a double-quoted
// stretch belonging to the word it is in, without its quotes.
std::vector<std::string> splitQuotedWords(std::string_view text);

}  // namespace platform
