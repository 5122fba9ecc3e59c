/*
 * Wraps the dbf engine behind Database. There is one process-wide Code4 from defaultEngine, a
 * Data4 handle_ that open and create fill through takeHandle and close releases, and a single
 * fieldCursor_ that each field() call rebinds. Cursor moves and reads go through openHandle, which
 * throws DatabaseError when no table is open. Engine errors become DatabaseError messages with
 * host paths turned back into DOS names.
 */
#include "zavbase/database.h"

#include "dbf/dbf.h"
#include "platform/dospath.h"

static_assert(tableCodePage437 == codePage437, "the data layer's code page mark is the engine's");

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
    // Built on first use and undone at program exit, so every Database sharing the default engine
    // shares its settings and error state.
    static DefaultEngine instance;
    return &instance.engine;
}

std::optional<std::string> Database::bytesWithoutRecords(std::string_view tableBytes, const std::vector<long>& records) {
    return d4bytesWithoutRecords(tableBytes, records);
}

// Cuts the name at its first blank, then adds .DBF when no dot remains: "DISC01  " becomes
// "DISC01.DBF".
std::string Database::normalizeFileName(std::string name) {
    auto blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    if (name.find('.') == std::string::npos) name += ".DBF";
    return name;
}

Database::Database(std::string fileName, Code4* engine)
    : fileName_(normalizeFileName(std::move(fileName))), engine_(engine) {}

Database::~Database() = default;

void Database::addField(const std::string& name, char type, int width, int decimals) {
    if (!newFields_) newFields_ = std::make_unique<std::vector<FieldDescription>>();
    // A zero width forces zero decimals.
    newFields_->push_back({name, type, width, width == 0 ? 0 : decimals});
}

void Database::create(unsigned char codePage) {
    if (!newFields_) throw DatabaseError("No database structure has been created.");
    // Any table already open is closed first, and the handle is replaced by the new one.
    close();
    std::vector<Field4info> fields;
    for (const FieldDescription& field : *newFields_) fields.push_back({field.name, field.type, field.width, field.decimals});
    // errorCode is cleared so takeHandle sees only this call's error.
    engine_->errorCode = 0;
    takeHandle(d4create(engine_, platform::hostPath(fileName_).c_str(), fields, codePage), " cannot be created.");
    // The field list is consumed, so another create needs fresh addField calls.
    newFields_.reset();
}

void Database::open(TableAccess access) {
    if (handle_ == nullptr) {
        if (fileName_.empty()) throw DatabaseError("Attempt to open a database without initializing filename.");
        engine_->errorCode = 0;
        const bool engineReadOnly = engine_->readOnly;
        // Read-only access is forced on the engine for this open only, and the engine's own
        // setting is restored afterwards, so one read-only open does not affect later ones.
        engine_->readOnly = engineReadOnly || access == TableAccess::readOnly;
        Data4* opened = d4open(engine_, platform::hostPath(fileName_).c_str());
        engine_->readOnly = engineReadOnly;
        takeHandle(opened, " cannot be opened.");
    }
    // Every open, even of a table already open, moves to the top record.
    d4top(handle_);
}

namespace {

// The engine's text with the table's host path (and its .CDX's and .FPT's,
// which share its base) named by the table's DOS name: these messages reach
// nodes, which know the server's files only by their DOS names.
std::string inDosNames(std::string text, const std::string& dosName) {
    const std::string host = platform::hostPath(dosName);
    const std::size_t hostDot = host.rfind('.');
    const std::size_t dosDot = dosName.rfind('.');
    // Gives up when either name lacks an extension or the host path's last dot lies in a directory
    // name.
    if (hostDot == std::string::npos || dosDot == std::string::npos || hostDot < host.rfind('/')) return text;
    const std::string hostBase = host.substr(0, hostDot);
    const std::string dosBase = dosName.substr(0, dosDot);
    // Replacing the base rather than the full name also renames the table's .CDX and .FPT paths.
    // The search resumes after each replacement.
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
    // e4memo and e4index name the memo or index file; other codes add no part.
    const char* part = engine_->errorCode == e4memo    ? "Memo file (.FPT): "
                       : engine_->errorCode == e4index ? "Index file (.CDX): "
                                                       : "";
    return std::string(" ") + part + engineError();
}

void Database::takeHandle(Data4* opened, const char* failure) {
    handle_ = opened;
    // A handle returned while an error code is set still counts as a failure, and it is closed
    // before the throw.
    if (engine_->errorCode == 0 && handle_ != nullptr) return;
    if (handle_ != nullptr) d4close(handle_);
    handle_ = nullptr;
    throw DatabaseError(fileName_ + failure + engineReason());
}

Data4* Database::openHandle() const {
    if (handle_ == nullptr) throw DatabaseError("Attempt to access invalid database.");
    return handle_;
}

std::string Database::engineError() const { return inDosNames(engine_->errorText, fileName_); }

bool Database::damaged() const {
    const int code = engine_->errorCode;
    return code == e4data || code == e4memo || code == e4index;
}

void Database::close() {
    if (handle_ == nullptr) return;
    // The field cursor must not outlive the table's field descriptions.
    fieldCursor_.bind(nullptr);
    int result = d4close(handle_);
    handle_ = nullptr;
    if (result != 0) throw DatabaseError(fileName_ + " cannot be closed." + engineReason());
}

void Database::selectTag(const char* tagName) {
    if (handle_ == nullptr) return;
    Tag4* tag = tagName != nullptr ? d4tag(handle_, tagName) : d4tagDefault(handle_);
    d4tagSelect(handle_, tag);
}

bool Database::hasIndexOrder() const { return handle_ != nullptr && d4tagSelected(handle_) != nullptr; }

DataField& Database::field(const char* name) {
    Data4* table = openHandle();
    // Binding replaces whatever the cursor held, so a DataField reference from an earlier field()
    // call now refers to this field.
    fieldCursor_.bind(name == nullptr ? nullptr : d4field(table, name));
    if (!fieldCursor_.bound()) throw DatabaseError(std::string(name == nullptr ? "" : name) + ": Invalid Field.");
    return fieldCursor_;
}

std::vector<FieldDescription> Database::fields() const {
    Data4* table = openHandle();
    std::vector<FieldDescription> described;
    // Engine field numbers run from 1 to the count inclusive.
    for (int j = 1; j <= d4numFields(table); ++j) {
        Field4* field = d4fieldJ(table, j);
        described.push_back({f4name(field), f4type(field), f4len(field), f4decimals(field)});
    }
    return described;
}

void Database::top() { d4top(openHandle()); }

void Database::bottom() { d4bottom(openHandle()); }

void Database::skip(long count) { d4skip(openHandle(), count); }

bool Database::eof() const { return d4eof(openHandle()); }

SeekResult Database::seek(const std::string& key) {
    const int sought = d4seek(openHandle(), key.c_str());
    if (sought == r4noTag) return SeekResult::noIndex;
    if (sought < 0) return SeekResult::failed;
    if (sought == r4success) return SeekResult::found;
    // r4after maps to after; any other non-negative result is reported as end.
    return sought == r4after ? SeekResult::after : SeekResult::end;
}

long Database::recordNumber() const { return d4recNo(openHandle()); }

long Database::recordCount() const { return d4recCount(openHandle()); }

void Database::appendBlank() {
    if (d4appendBlank(openHandle()) != 0)
        throw DatabaseError(fileName_ + ": a record cannot be added." + engineReason());
}

bool Database::createIndex(const std::vector<IndexTag>& tags) {
    Data4* table = openHandle();
    std::vector<Tag4info> described;
    for (const IndexTag& tag : tags) described.push_back({tag.name, tag.field, tag.unique});
    // Flushes pending writes first; false means either the flush or the index build failed.
    return d4flush(table) == 0 && i4create(table, described) == 0;
}

std::vector<IndexTag> Database::indexTags() const {
    Data4* table = openHandle();
    std::vector<IndexTag> tags;
    for (Tag4* tag = d4tagNext(table, nullptr); tag != nullptr; tag = d4tagNext(table, tag))
        tags.push_back(IndexTag{t4alias(tag), t4expr(tag), false});
    return tags;
}

OpenTable::~OpenTable() {
    try {
        // Close errors are swallowed so the destructor never throws, even during unwinding.
        table_.close();
    } catch (const MessageError&) {
    }
}
