/*
 * Splits a command line into stages at each '|' outside quotes, then scans each stage for '<', '>'
 * and '>>' redirections and the word after each. What remains is the stage text, which
 * splitQuotedWords breaks into words. Quote state is tracked anew at each level, so a '|', '<' or
 * '>' inside double quotes stays part of the text.
 */
#include "platform/command_stages.h"

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one word (quotes allowed) from position i on, after any blanks.
std::string takeWord(std::string_view line, std::size_t& i) {
    while (i < line.size() && isBlank(line[i])) ++i;
    std::string word;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        // Quotes toggle and are dropped, so "a b"c reads as the single word a bc.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // An unquoted blank or redirection character ends the word, so ">a<b" gives output a and
        // then input b.
        if (!quoted && (isBlank(c) || c == '<' || c == '>' || c == '|')) break;
        word += c;
    }
    return word;
}

CommandStage parseStage(std::string_view line) {
    CommandStage stage;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        // Quote characters are copied into the text, so the later word split still keeps quoted
        // blanks together.
        if (quoted || (c != '<' && c != '>')) {
            stage.text += c;
            ++i;
            continue;
        }
        if (c == '<') {
            ++i;
            stage.redirectedInput = true;
            stage.inputFrom = takeWord(line, i);
            continue;
        }
        stage.redirectedOutput = true;
        // Two '>' mean append; a later redirection of the same kind replaces the name taken
        // earlier.
        stage.appendOutput = i + 1 < line.size() && line[i + 1] == '>';
        i += stage.appendOutput ? 2 : 1;
        stage.outputTo = takeWord(line, i);
    }
    while (!stage.text.empty() && isBlank(stage.text.back())) stage.text.pop_back();
    stage.words = splitQuotedWords(stage.text);
    return stage;
}

}  // namespace

std::vector<std::string> splitQuotedWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size()) break;
        std::string word;
        bool quoted = false;
        // A blank inside quotes does not end the word.
        for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else word += text[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<CommandStage> parseCommandStages(std::string_view line) {
    std::vector<CommandStage> stages;
    bool quoted = false;
    std::size_t start = 0;
    // The loop runs to i == size so the last stage is pushed without a trailing '|'; an empty line
    // gives one empty stage and "a|" gives two.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (line[i] == '|' && !quoted)) {
            stages.push_back(parseStage(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return stages;
}

}  // namespace platform
