// Our table engine: dBASE III / FoxPro 2.x tables (.DBF), FoxPro memo files
// (.FPT, and dBASE .DBT for reading) and FoxPro compound compact indexes
// (.CDX), under the engine's own operation names (code4init, d4open, d4seek,
// f4ptr ...). Knows nothing of the server.
//
// Tables open shared (deny none, no locks), read-write, or read-only when the
// file cannot be written (a CD) or the engine's readOnly is set. The record
// count follows appends made by others while the table is open, except on a
// table opened read-only on request or on a read-only file system. A table's production index (<name>.CDX, any
// case) opens with it. Indexes are read, and written whole by i4create for the
// companion indexer; appending to or changing an indexed table does NOT update
// its index (the server never changes an indexed table). An index with a tag
// ordered by a collation other than machine order (VFP "GENERAL") is refused
// at open: its keys are collation weights, and a seek would answer wrongly.
//
// Every failure sets Code4::errorCode (negative e4... value) and errorText and
// is returned as a negative result or a null pointer; a corrupt or truncated
// file gives such an error, never a crash or a read outside the file.
//
// The key to the engine's prefixes (CodeBase's own):
//   code4  the engine itself: its settings, last error and open tables (Code4)
//   d4     a table, "data file" (Data4): open, move, seek, append, its fields and tags
//   f4     a field of the table's current record (Field4): read and assign its value
//   t4     an index tag, one order of a compound index (Tag4)
//   i4     an index file as a whole: i4create writes a table's .CDX
//   r4     the results of moving and seeking (r4success, r4after, r4eof ...)
//   e4     the error codes left in Code4::errorCode (e4open, e4index ...)
// Only the data layer (zavbase/) calls these; the rest of the program uses Database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Code4;
struct Data4;
struct Field4;
struct Tag4;

// Results of navigation.
constexpr int r4success = 0;
constexpr int r4found = 1;
constexpr int r4after = 2;
constexpr int r4eof = 3;
constexpr int r4bof = 4;
constexpr int r4noTag = 80;

// Error codes left in Code4::errorCode.
constexpr int e4create = -20;
constexpr int e4open = -60;
constexpr int e4read = -70;
constexpr int e4write = -80;
constexpr int e4data = -90;     // table header or record area malformed
constexpr int e4memo = -95;     // memo file malformed
constexpr int e4index = -120;   // index file malformed
constexpr int e4fieldName = -210;
constexpr int e4parm = -230;

// One field description for d4create.
struct Field4info {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// One tag description for i4create: a plain character field as key.
struct Tag4info {
    std::string name;
    std::string expression;
    bool unique = false;
};

// The engine: settings, the last error and the tables it has open.
struct Code4 {
    Code4();
    ~Code4();
    Code4(const Code4&) = delete;
    Code4& operator=(const Code4&) = delete;

    int errorCode = 0;
    std::string errorText;
    bool errOpen = true;    // report a failed open (we only record it either way)
    bool safety = true;     // false: d4create replaces an existing file
    bool autoOpen = true;   // open the production index with the table
    bool readOnly = false;  // open tables read-only, taken as unchanging while open (no re-reading of the record count)
    std::vector<std::unique_ptr<Data4>> tables;
};

void code4init(Code4* engine);
int code4close(Code4* engine);       // closes every open table
int code4initUndo(Code4* engine);

// The code page mark of header byte 29 for tables whose text is code page 437.
constexpr unsigned char codePage437 = 0x01;
// Creates a table; `codePage` is the mark of header byte 29 (0: none declared).
Data4* d4create(Code4* engine, const char* hostPath, const std::vector<Field4info>& fields, unsigned char codePage = 0);
Data4* d4open(Code4* engine, const char* hostPath);
// A closed table's file bytes without the records of those numbers (1-based):
// the header as it was (fields, memo marker, code page) with the new count,
// memo block numbers untouched; nothing when the header does not fit the bytes.
std::optional<std::string> d4bytesWithoutRecords(std::string_view tableBytes, const std::vector<long>& dropped);
int d4close(Data4* data);

int d4top(Data4* data);
int d4bottom(Data4* data);
int d4go(Data4* data, long recNo);
// Exact seek through the selected tag; with none selected the default tag is
// selected first, so the skips that follow walk the same order. 0 = found and
// positioned there; r4after = positioned on the next greater key; r4eof = past
// the end. A date tag takes the date as CCYYMMDD text, a numeric tag a number.
int d4seek(Data4* data, const char* key);
int d4seekDouble(Data4* data, double value);   // numeric tags, and date tags by Julian day
int d4skip(Data4* data, long n);
bool d4eof(Data4* data);
bool d4bof(Data4* data);
int d4appendBlank(Data4* data);
int d4flush(Data4* data);
long d4recNo(Data4* data);
long d4recCount(Data4* data);
bool d4deleted(Data4* data);
void d4delete(Data4* data);
int d4numFields(Data4* data);
Field4* d4fieldJ(Data4* data, int j);          // 1-based
Field4* d4field(Data4* data, const char* name);
bool d4readOnly(Data4* data);
Code4* d4engine(Data4* data);

Tag4* d4tag(Data4* data, const char* name);
Tag4* d4tagDefault(Data4* data);
Tag4* d4tagSelected(Data4* data);
void d4tagSelect(Data4* data, Tag4* tag);      // null: physical order
Tag4* d4tagNext(Data4* data, Tag4* tag);       // null gives the first tag
const char* t4alias(Tag4* tag);
const char* t4expr(Tag4* tag);
int t4keyLen(Tag4* tag);

// Writes <table>.CDX with the given tags over character fields, replacing
// any production index, sets header byte 28 and opens the new index. The new
// index is read back before it replaces the old one; on failure nothing changes.
int i4create(Data4* data, const std::vector<Tag4info>& tags);

// Fields of the current record.
char* f4ptr(Field4* field);
int f4len(Field4* field);
int f4decimals(Field4* field);
char f4type(Field4* field);
const char* f4name(Field4* field);
Data4* f4data(Field4* field);
void f4changed(Field4* field);               // marks the record changed
void f4assign(Field4* field, const char* text);
void f4assignN(Field4* field, const char* chars, std::size_t count);
void f4assignLong(Field4* field, long value);
void f4assignDouble(Field4* field, double value);
// Numbers are read and written the same under every locale ('.' as the decimal
// point); f4assignDouble rounds halves away from zero (2.5 -> 3, 0.125 -> 0.13).
long f4long(Field4* field);      // a value beyond long: 0, with e4data in the engine
double f4double(Field4* field);
bool f4true(Field4* field);
// Memo fields: the text in the memo file, and storing a new text.
std::string f4memoText(Field4* field);
int f4memoAssign(Field4* field, const std::string& text);
