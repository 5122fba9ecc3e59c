// COPY, the interpreter's internal command: the copy engine with DOS texts.
#include <cstdio>

#include "platform/copy_engine.h"
#include "platform/internal_commands.h"

namespace platform {

namespace {

// "%9d" right-aligns the count in nine columns: 3 files gives eight blanks, then "3 file(s)
// copied". 48 bytes hold any int's digits and the text.
std::string copiedCountLine(int files) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", files);
    return text;
}

}  // namespace

// The count line is written even after a failure, giving the files copied before it; a failed plan
// prints "0 file(s) copied". Only a missing source returns before any count.
int copyFiles(const std::vector<std::string>& words, const CommandOutput& output) {
    const CopyArguments arguments = copyArgumentsOf(words);
    if (arguments.sources.empty()) return failWith(output, parameterMissing);
    CopyTotals done;
    const Result<CopyPlan> plan = planCopy(arguments);
    const Status copied = plan ? runCopyPlan(*plan, done) : plan.status();
    if (!copied.ok()) output.line(copied.reason());
    output.line(copiedCountLine(done.files));
    return copied.ok() ? commandSucceeded : commandFailed;
}

}  // namespace platform
