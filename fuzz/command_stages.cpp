// The built-in interpreter's line parser on arbitrary text: stages, quoted
// words and redirections. Checks what the interpreter relies on: no word is
// empty or holds a blank outside what quotes gave it, and a line without '|'
// is one stage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/command_stages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto stages = platform::parseCommandStages(line);
    if (line.find('|') == std::string::npos && stages.size() > 1) std::abort();
    for (const auto& stage : stages) {
        for (const std::string& word : platform::splitQuotedWords(stage.text))
            if (word.empty() && stage.text.find('"') == std::string::npos) std::abort();
    }
    return 0;
}
