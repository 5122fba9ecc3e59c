// Database: the program's handle on one dBASE table file. Opens, creates and
// closes the table, selects an index tag and looks fields up by name; callers
// move through records with the engine's d4 operations on `handle`. Every
// failure is thrown as a DatabaseError naming the file or field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "zavbase/datfield.h"
#include "zavbase/errors.h"

// The program's single table engine: errOpen off, safety off, autoOpen on.
// Built on first use, torn down (closing every open table) at program end.
Code4* defaultEngine();

// How a table is opened: for reading and writing, or read-only for a lookup,
// which also takes the table as unchanging while it is open.
enum class TableAccess { readWrite, readOnly };

class Database {
public:
    explicit Database(std::string fileName, Code4* engine = defaultEngine());
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() = default;   // leaves an open table open (the engine owns it)

    Data4* handle = nullptr;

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
    void selectTag(const char* tagName = nullptr);
    DataField& field(const char* name);

    // Normalised DOS file name: cut at the first blank, ".DBF" added when
    // there is no "." anywhere.
    static std::string normalizeFileName(std::string name);

private:
    // Keeps the table the engine just opened or created; when the engine
    // reported an error, closes it and throws the file name with `failure`.
    void takeHandle(Data4* opened, const char* failure);
    // " " and the engine's last error, with which of the table's files it concerns.
    std::string engineReason() const;

    std::string fileName_;
    DataField fieldCursor_;
    std::unique_ptr<std::vector<Field4info>> fieldList_;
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
