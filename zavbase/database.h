// Database: the program's handle on one dBASE table file, and the only way
// above the table engine to reach a table. Opens, creates and closes it,
// moves through its records (in the selected index order, else the physical
// order), seeks a key, appends records, builds its index and looks fields up
// by name. Every failure is thrown as a DatabaseError naming the file or
// field.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "zavbase/datfield.h"

struct Code4;
struct Data4;

// The program's single table engine: errOpen off, safety off, autoOpen on.
// Built on first use, torn down (closing every open table) at program end.
Code4* defaultEngine();

// How a table is opened: for reading and writing, or read-only for a lookup,
// which also takes the table as unchanging while it is open.
enum class TableAccess { readWrite, readOnly };

// The mark create() puts in a table's header (byte 29) when its text is code page 437.
constexpr unsigned char tableCodePage437 = 0x01;

// Where a seek left the table.
enum class SeekResult {
    found,    // on the first record whose key begins with the one sought
    after,    // on the first record whose key sorts after it
    end,      // past the last record
    noIndex,  // the table has no index order to seek in
    failed    // the index could not be read: engineError() says why
};

// One field of a table: its name, type letter (C, N, D, L, M ...), width and decimals.
struct FieldDescription {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// One tag of an index built by createIndex: a character field as its key.
struct IndexTag {
    std::string name;
    std::string field;
    bool unique = false;
};

class Database {
public:
    explicit Database(std::string fileName, Code4* engine = defaultEngine());
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();   // leaves an open table open (the engine owns it)

    const std::string& fileName() const { return fileName_; }
    // The engine's text for its last failure: which file and why.
    std::string engineError() const;
    // True when the last failure was the table's contents (header, memo or index malformed), not its access.
    bool damaged() const;
    void addField(const std::string& name, char type, int width, int decimals);
    // Creates the table with the fields added; `codePage` marks the code page of its text (header byte 29).
    void create(unsigned char codePage = 0);
    // Opens the table (an open table only goes to its top record).
    void open(TableAccess access = TableAccess::readWrite);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Selects an index tag by name, the default tag for null; a name the
    // index lacks selects the physical order.
    void selectTag(const char* tagName = nullptr);
    // True when an index order is selected.
    bool hasIndexOrder() const;
    DataField& field(const char* name);
    // The table's fields in their order.
    std::vector<FieldDescription> fields() const;

    // Moving through the records of the open table, in the selected order.
    void top();
    void bottom();
    void skip(long count = 1);
    // True once a move has gone past the last record (or the table has none).
    bool eof() const;
    // Seeks the key in the selected order (the default tag when none is).
    SeekResult seek(const std::string& key);
    long recordNumber() const;  // 1-based; the physical position
    long recordCount() const;
    // Adds a blank record and goes to it.
    void appendBlank();
    // Writes the records and builds the index over `tags`, replacing any
    // index the table had; false when it cannot (engineError() says why).
    [[nodiscard]] bool createIndex(const std::vector<IndexTag>& tags);
    // The tags of the table's index (name and key field), in its order.
    std::vector<IndexTag> indexTags() const;

    // A closed table's file bytes without the records of those numbers, all
    // else byte for byte (columns and memos other tools added stay); nothing
    // when its header does not match its size.
    static std::optional<std::string> bytesWithoutRecords(std::string_view tableBytes, const std::vector<long>& records);

    // Normalised DOS file name: cut at the first blank, ".DBF" added when
    // there is no "." anywhere.
    static std::string normalizeFileName(std::string name);

private:
    // Keeps the table the engine just opened or created; when the engine
    // reported an error, closes it and throws the file name with `failure`.
    void takeHandle(Data4* opened, const char* failure);
    // The open table; throws "Attempt to access invalid database." when closed.
    Data4* openHandle() const;
    // " " and the engine's last error, with which of the table's files it concerns.
    std::string engineReason() const;

    Data4* handle_ = nullptr;
    std::string fileName_;
    DataField fieldCursor_;
    std::unique_ptr<std::vector<FieldDescription>> newFields_;  // what create() makes; none until addField
    Code4* engine_;
};

// Keeps a table open for one operation: opens it (an open table only goes to
// its top record) and closes it when the scope ends. close() reports a
// failure; a table still open when an error leaves the scope is closed
// quietly, since the error already on its way is the one that matters.
class OpenTable {
public:
    explicit OpenTable(Database& table, TableAccess access = TableAccess::readWrite) : table_(table) {
        table_.open(access);
    }
    ~OpenTable();
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    void close() { table_.close(); }

private:
    Database& table_;
};
