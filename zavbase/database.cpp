#include "zavbase/database.h"

#include "platform/dospath.h"
#include "zavbase/errors.h"

namespace {

// The program's one engine, with its settings; tables still open at program
// end are closed when it is destroyed.
struct DefaultEngine {
    DefaultEngine() {
        code4init(&engine);
        engine.errOpen = false;
        engine.safety = false;
        engine.autoOpen = true;
    }
    ~DefaultEngine() { code4initUndo(&engine); }
    Code4 engine;
};

}  // namespace

Code4* defaultEngine() {
    static DefaultEngine instance;
    return &instance.engine;
}

std::string Database::normalizeFileName(std::string name) {
    auto blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    if (name.find('.') == std::string::npos) name += ".DBF";
    return name;
}

Database::Database(std::string fileName, Code4* engine)
    : fileName_(normalizeFileName(std::move(fileName))), engine_(engine) {}

void Database::addField(const std::string& name, char type, int width, int decimals) {
    if (!fieldList_) fieldList_ = std::make_unique<std::vector<Field4info>>();
    fieldList_->push_back({name, type, width, width == 0 ? 0 : decimals});
}

void Database::create(unsigned char codePage) {
    if (!fieldList_) throw DatabaseError("No database structure has been created.");
    close();
    engine_->errorCode = 0;
    takeHandle(d4create(engine_, platform::hostPath(fileName_).c_str(), *fieldList_, codePage), " cannot be created.");
    fieldList_.reset();
}

void Database::open(TableAccess access) {
    if (handle == nullptr) {
        if (fileName_.empty()) throw DatabaseError("Attempt to open a database without initializing filename.");
        engine_->errorCode = 0;
        const bool engineReadOnly = engine_->readOnly;
        engine_->readOnly = engineReadOnly || access == TableAccess::readOnly;
        Data4* opened = d4open(engine_, platform::hostPath(fileName_).c_str());
        engine_->readOnly = engineReadOnly;
        takeHandle(opened, " cannot be opened.");
    }
    d4top(handle);
}

namespace {

// The engine's text with the table's host path (and its .CDX's and .FPT's,
// which share its base) named by the table's DOS name: these messages reach
// nodes, which know the server's files only by their DOS names.
std::string inDosNames(std::string text, const std::string& dosName) {
    const std::string host = platform::hostPath(dosName);
    const std::size_t hostDot = host.rfind('.');
    const std::size_t dosDot = dosName.rfind('.');
    if (hostDot == std::string::npos || dosDot == std::string::npos || hostDot < host.rfind('/')) return text;
    const std::string hostBase = host.substr(0, hostDot);
    const std::string dosBase = dosName.substr(0, dosDot);
    for (std::size_t at = text.find(hostBase); at != std::string::npos; at = text.find(hostBase, at + dosBase.size()))
        text.replace(at, hostBase.size(), dosBase);
    if (text.starts_with(dosName + ": ")) text.erase(0, dosName.size() + 2);  // the message names the table already
    return text;
}

}  // namespace

// Which of a table's files the engine's error concerns, and why, for the
// sysop who must mend it.
std::string Database::engineReason() const {
    if (engine_->errorText.empty()) return {};
    const char* part = engine_->errorCode == e4memo    ? "Memo file (.FPT): "
                       : engine_->errorCode == e4index ? "Index file (.CDX): "
                                                       : "";
    return std::string(" ") + part + engineError();
}

void Database::takeHandle(Data4* opened, const char* failure) {
    handle = opened;
    if (engine_->errorCode == 0 && handle != nullptr) return;
    if (handle != nullptr) d4close(handle);
    handle = nullptr;
    throw DatabaseError(fileName_ + failure + engineReason());
}

std::string Database::engineError() const { return inDosNames(engine_->errorText, fileName_); }

bool Database::damaged() const {
    const int code = engine_->errorCode;
    return code == e4data || code == e4memo || code == e4index;
}

void Database::close() {
    if (handle == nullptr) return;
    // The field cursor must not outlive the table's field descriptions.
    fieldCursor_.bind(nullptr);
    int result = d4close(handle);
    handle = nullptr;
    if (result != 0) throw DatabaseError(fileName_ + " cannot be closed." + engineReason());
}

void Database::selectTag(const char* tagName) {
    if (handle == nullptr) return;
    Tag4* tag = tagName != nullptr ? d4tag(handle, tagName) : d4tagDefault(handle);
    d4tagSelect(handle, tag);
}

DataField& Database::field(const char* name) {
    if (handle == nullptr) throw DatabaseError("Attempt to access invalid database.");
    fieldCursor_.bind(name == nullptr ? nullptr : d4field(handle, name));
    if (!fieldCursor_.bound()) throw DatabaseError(std::string(name == nullptr ? "" : name) + ": Invalid Field.");
    return fieldCursor_;
}

OpenTable::~OpenTable() {
    try {
        table_.close();
    } catch (const MessageError&) {
    }
}
