#include "server/answers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "discs/node_policy.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/letter_case.h"
#include "server/request.h"
#include "zavio/logwindow.h"

const char noticeLine[] = "Written by the server for the requesting node; delete after use.";

namespace {

constexpr char headerLine[] = "Brevix/2 LAN Server Response File";
constexpr char noServerFlag[] = "noserver.flg";
constexpr char spoolExtension[] = ".ANS";

std::string answerHeader() { return installationLine() + "\n" + headerLine + "\n" + noticeLine + "\n"; }

std::int64_t hostNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Answers for the same flag of the same node directory go out in order.
bool sameFlag(const Answer& a, const Answer& b) {
    return a.flagName == b.flagName && platform::upperCased(a.comPath) == platform::upperCased(b.comPath);
}

// A spool file: the comPath, temporary name, flag name and queuing time on
// a line each, then the answer's bytes.
std::string spoolText(const Answer& answer) {
    return answer.comPath + "\n" + answer.temporaryName + "\n" + answer.flagName + "\n" +
           std::to_string(answer.queuedAt) + "\n" + answer.bytes;
}

std::optional<Answer> answerFromSpool(const std::string& text) {
    Answer answer;
    std::size_t start = 0;
    std::string fields[4];
    for (std::string& field : fields) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt;
        field = text.substr(start, end - start);
        start = end + 1;
    }
    answer.comPath = fields[0];
    answer.temporaryName = fields[1];
    answer.flagName = fields[2];
    answer.queuedAt = std::strtoll(fields[3].c_str(), nullptr, 10);
    answer.bytes = text.substr(start);
    return answer;
}


}  // namespace

AnswerOutbox::AnswerOutbox(std::string spoolDirectory) : spool_(std::move(spoolDirectory)) {}

bool AnswerOutbox::waitsBefore(const Answer& answer) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Answer& w) { return sameFlag(w, answer); });
}

void AnswerOutbox::send(Answer answer) {
    answer.queuedAt = hostNow();
    if (!waitsBefore(answer) && attempt(answer) != Attempt::waits) return;
    spool(answer);
    waiting_.push_back(std::move(answer));
}

AnswerOutbox::Attempt AnswerOutbox::attempt(Answer& answer) {
    const std::string flag = answer.comPath + answer.flagName;
    if (const Status allowed = policy_ ? policy_->mayAnswerInto(answer.comPath) : Status(); !allowed.ok()) {
        activityWindow.newLine() << "Answer to " << flag << " dropped: " << allowed.reason();
        return Attempt::dropped;
    }
    const platform::FlagWrite written =
        platform::writeFlagFile(answer.comPath + answer.temporaryName, flag, answer.bytes, platform::OlderFlag::keep);
    if (written == platform::FlagWrite::written) return Attempt::delivered;
    if (written != platform::FlagWrite::flagNotCollected && !answer.reported) {
        answer.reported = true;  // said once; it is tried again at every pass
        if (written == platform::FlagWrite::temporaryInTheWay)
            activityWindow.newLine() << "ERROR: " << answer.comPath << answer.temporaryName
                                     << " was not made by the server; it is left alone";
        else
            activityWindow.newLine() << "ERROR: cannot open " << flag;
    }
    if (hostNow() - answer.queuedAt < holdSeconds_) return Attempt::waits;
    activityWindow.newLine() << "Answer to " << flag << " dropped: not delivered within "
                             << holdSeconds_ / 3600 << " hours";
    return Attempt::dropped;
}

void AnswerOutbox::deliverWaiting() {
    std::vector<const Answer*> blocked;  // the first waiting answer of each flag that could not go
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const bool behindBlocked =
            std::any_of(blocked.begin(), blocked.end(), [&](const Answer* b) { return sameFlag(*b, *it); });
        if (behindBlocked || attempt(*it) == Attempt::waits) {
            blocked.push_back(&*it);
            ++it;
            continue;
        }
        unspool(*it);
        it = waiting_.erase(it);
    }
}

void AnswerOutbox::spool(Answer& answer) {
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string spoolName = spool_.newFilePath(spoolExtension);
        const platform::NewFile created = platform::createNewFile(spoolName, spoolText(answer));
        if (created == platform::NewFile::created) {
            answer.spoolName = spoolName;
            return;
        }
        if (created == platform::NewFile::failed) break;
    }
    activityWindow.newLine() << "ERROR: cannot keep the answer to " << answer.comPath << answer.flagName
                             << " in " << spool_.dosName();
}

void AnswerOutbox::unspool(const Answer& answer) {
    if (!answer.spoolName.empty()) platform::removeFile(answer.spoolName);
}

void AnswerOutbox::loadSpool() {
    for (const std::string& name : spool_.fileNames(spoolExtension)) {
        const std::string spoolName = spool_.hostDirectory() + "/" + name;
        const std::optional<std::string> text = platform::readFileBytes(spoolName);
        std::optional<Answer> answer = text ? answerFromSpool(*text) : std::nullopt;
        if (!answer) {
            activityWindow.newLine() << "ERROR: cannot read the waiting answer " << spoolName;
            continue;
        }
        answer->spoolName = spoolName;
        waiting_.push_back(std::move(*answer));
    }
}

std::string installationLine() {
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string("Brevix/2 LAN server on ") + host;
}

void writeDownloadStart(AnswerOutbox& outbox, const Request& request) {
    outbox.send(Answer{request.comPath, "startdl.tmp", "startdl.flg", platform::dosText(answerHeader())});
}

void writeResponse(AnswerOutbox& outbox, const Request& request) {
    const platform::ClockValue now = platform::clockNow();
    activityWindow.newLine() << "Sending response to: " << request.comPath << " at " << platform::DateTime{now};

    std::string text = answerHeader();
    text += "Commands Executed For: " + request.fileName + " - " + platform::formatDateTime(now) + "\n";
    for (const auto& command : request.commands) text += command->resultText() + "\n";
    outbox.send(Answer{request.comPath, "response.tmp", "response.flg", platform::dosText(text)});
}

void raiseNoServerFlag() { platform::createEmptyFile(noServerFlag); }

void lowerNoServerFlag() { platform::removeFile(noServerFlag); }
