// COPY, the interpreter's internal command: the copy engine with DOS texts.
#include <algorithm>
#include <cstdio>

#include "platform/copy_engine.h"
#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/internal_commands.h"
#include "platform/letter_case.h"

namespace platform {

namespace {

std::string copiedCountLine(int files) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", files);
    return text;
}

// DOS names each file it copies when the line names several: sources joined
// with '+', a wildcard, a directory.
bool listsItsFiles(const CopyArguments& arguments) {
    return arguments.sources.size() > 1 || std::any_of(arguments.sources.begin(), arguments.sources.end(), [](const std::string& name) {
               return hasWildcards(name) || isHostDirectory(hostPath(name));
           });
}

// COPY to CON: the sources' bytes are the command's output.
Status copyToOutput(const CopyPlan& plan, bool listed, const CommandOutput& output, CopyTotals& done) {
    for (const CopyFile& source : plan.sources) {
        if (listed) output.line(upperCased(source.name));
        const std::string bytes = readFileBytes(source.hostPath).value_or("");
        output.write(bytes);
        done.bytes += bytes.size();
        if (!plan.joining) ++done.files;
    }
    if (plan.joining) ++done.files;
    return Status::success();
}

// Copies as planned, naming each file first when the line names several.
Status copyListing(const CopyPlan& plan, bool listed, const CommandOutput& output, CopyTotals& done) {
    if (!listed) return runCopyPlan(plan, done);
    if (plan.joining) {
        for (const CopyFile& source : plan.sources) output.line(upperCased(source.name));
        return runCopyPlan(plan, done);
    }
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        output.line(upperCased(plan.sources[i].name));
        CopyPlan one;
        one.sources = {plan.sources[i]};
        one.targets = {plan.targets[i]};
        one.intoNullDevice = plan.intoNullDevice;
        if (Status copied = runCopyPlan(one, done); !copied.ok()) return copied;
    }
    return Status::success();
}

}  // namespace

int copyFiles(const std::vector<std::string>& words, const CommandOutput& output) {
    const CopyArguments arguments = copyArgumentsOf(words);
    if (arguments.sources.empty()) return failWith(output, parameterMissing);
    CopyTotals done;
    const Result<CopyPlan> plan = planCopy(arguments);
    Status copied = plan.status();
    if (plan) {
        const bool listed = listsItsFiles(arguments);
        copied = dosDeviceOf(arguments.destination) == DosDevice::console ? copyToOutput(*plan, listed, output, done)
                                                                             : copyListing(*plan, listed, output, done);
    }
    if (!copied.ok()) output.line(copied.reason());
    output.line(copiedCountLine(done.files));
    return copied.ok() ? commandSucceeded : commandFailed;
}

}  // namespace platform
