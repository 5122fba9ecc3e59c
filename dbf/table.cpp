// Opening, creating and closing tables, and moving through their records in
// physical or index order.
#include "dbf/table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

// Stores the code and text in the engine and returns the code, so a caller can report and leave in
// one statement, as in "return fail(...)".
int fail(Code4* engine, int code, std::string text) {
    engine->errorCode = code;
    engine->errorText = std::move(text);
    return code;
}

// True only for the three version bytes 0x30, 0x31 and 0x32.
bool isBinaryMemo(const Data4& data) { return data.version == 0x30 || data.version == 0x31 || data.version == 0x32; }

// The index learns each tag's key type from the field its expression names; an expression naming
// no field is taken as character ('C').
std::unique_ptr<CdxIndex> openTableIndex(Data4& data, const std::string& path, std::string& error) {
    auto keyTypeOf = [&data](const std::string& expression) {
        Field4* field = d4field(&data, expression.c_str());
        return field == nullptr ? 'C' : field->type;
    };
    return CdxIndex::open(path, keyTypeOf, error);
}

namespace {

// The failure of the last system call, in words.
std::string systemReason() { return std::strerror(errno != 0 ? errno : EIO); }

}  // namespace

namespace {

constexpr unsigned char eofMarker = 0x1A;

// The version bytes d4open accepts; a first byte outside this list makes it report "not a dBASE
// table".
bool knownVersion(unsigned char version) {
    switch (version) {
    case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

// A table has a memo file when bit 7 of its version is set or it is one of 0x30 to 0x32; of those,
// only 0x83, 0x8B and 0xCB use a .DBT (see openMemo), all others a .FPT. Versions such as 0x43 and
// 0x63 have bit 7 clear, so their memo fields open no file.
bool hasMemoFile(unsigned char version) { return (version & 0x80) != 0 || version == 0x30 || version == 0x31 || version == 0x32; }
bool dbaseMemo(unsigned char version) { return version == 0x83 || version == 0x8B || version == 0xCB; }

// Each byte goes through unsigned char, since std::toupper on a negative char is undefined.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Drops trailing spaces and NULs, the padding of names stored in fixed-width slots.
std::string trimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Fills three bytes from local time: the year modulo 100, the month from 1 and the day of the
// month.
void todayBytes(unsigned char* date) {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    date[0] = static_cast<unsigned char>(local.tm_year % 100);
    date[1] = static_cast<unsigned char>(local.tm_mon + 1);
    date[2] = static_cast<unsigned char>(local.tm_mday);
}

Data4* openFailed(Code4* engine, int code, std::string text) {
    fail(engine, code, std::move(text));
    return nullptr;
}

// Reads 32-byte field descriptors from byte 32 until a 0x0D byte, or a 0x0A that is the header's
// last byte. Offsets are summed from the widths, not taken from the descriptor, starting at 1
// after the deletion flag. For example, widths 10 and 8 give offsets 1 and 11 and need a record
// length of at least 19. Fields already pushed stay in data on failure.
bool readFields(Data4& data, const std::vector<unsigned char>& header, std::string& error) {
    std::size_t position = 32;
    int offset = 1;
    for (;;) {
        if (position >= header.size()) {
            error = "the field list has no end";
            return false;
        }
        unsigned char first = header[position];
        // 0x0A ends the list only as the header's final byte; anywhere else it is read as the
        // first byte of a field name.
        if (first == 0x0D || (first == 0x0A && position + 1 == data.headerLen)) break;
        if (position + 32 > header.size()) {
            error = "the field list has no end";
            return false;
        }
        const unsigned char* descriptor = header.data() + position;
        auto field = std::make_unique<Field4>();
        field->data = &data;
        std::size_t nameLength = 0;
        while (nameLength < 11 && descriptor[nameLength] != 0) ++nameLength;
        field->name = trimRight(std::string(reinterpret_cast<const char*>(descriptor), nameLength));
        field->type = static_cast<char>(std::toupper(descriptor[11]));
        field->width = descriptor[16];
        field->decimals = descriptor[17];
        field->offset = offset;
        offset += field->width;
        // Checked after each field, so a list whose widths add past recLen fails at the field that
        // overflows.
        if (static_cast<std::uint32_t>(offset) > data.recLen) {
            error = "the fields are wider than the record";
            return false;
        }
        data.fields.push_back(std::move(field));
        position += 32;
    }
    return true;
}

// Opens the memo file only when some field is 'M' or 'G' and the version says a memo file exists;
// a memo field in any other table opens nothing and is not an error.
bool openMemo(Data4& data, std::string& error) {
    bool anyMemo = std::any_of(data.fields.begin(), data.fields.end(),
                               [](const auto& field) { return field->type == 'M' || field->type == 'G'; });
    if (!anyMemo || !hasMemoFile(data.version)) return true;
    bool dbase = dbaseMemo(data.version);
    std::string path = findCompanion(data.path, dbase ? ".DBT" : ".FPT");
    if (path.empty()) {
        error = "its memo file is missing";
        return false;
    }
    data.memo = Memo4::open(path, dbase, error);
    return data.memo != nullptr;
}

// The production index: searched for in any letter case when the header
// says the table has one (flag 0x01 at byte 28), else taken only under its
// exact name, which spares a table without one a directory listing.
bool openIndex(Data4& data, bool flagged, std::string& error) {
    std::string path = flagged ? findCompanion(data.path, ".CDX") : exactCompanion(data.path, ".CDX");
    // A table with no index file opens normally.
    if (path.empty()) return true;
    data.index = openTableIndex(data, path, error);
    return data.index != nullptr;
}

// Rewrites header bytes 1 to 7 in one write: the three date bytes, then the record count as a
// 32-bit little-endian number at byte 4.
bool writeHeaderCount(Data4& data) {
    unsigned char bytes[7];
    todayBytes(bytes);
    putLE32(bytes + 3, static_cast<std::uint32_t>(data.count));
    return data.file->write(1, bytes, sizeof bytes);
}

// The buffer is recLen + 1 bytes: every record byte, the deletion flag included, becomes a space
// (not deleted), and the extra final byte stays 0.
void blankRecord(Data4& data) {
    std::fill(data.record.begin(), data.record.end() - 1, ' ');
    data.record.back() = 0;
}

// The header's record count now, for appends made by others sharing the
// file. The header is read again only when the file's size has changed since
// it was last read, or when the file then held more records than the header
// counted (an append under way). An unchanging file is not looked at again.
void refreshCount(Data4& data) {
    // The count used is the smaller of the header's count and the whole records the file holds
    // after the header.
    if (data.file->unchanging()) return;
    const std::uint64_t size = data.file->size();
    if (size == data.countedSize && !data.countLags) return;
    unsigned char bytes[4];
    if (!data.file->read(4, bytes, sizeof bytes)) return;
    const std::uint64_t count = getLE32(bytes);
    // The min keeps a file shorter than its header from wrapping around. Example: size 1000,
    // header 97, recLen 20 gives (1000 - 97) / 20 = 45 records.
    const std::uint64_t fitting = (size - std::min<std::uint64_t>(size, data.headerLen)) / data.recLen;
    data.count = static_cast<long>(std::min(count, fitting));
    data.countedSize = size;
    // When the header counts fewer records than fit, the next call reads the header again even if
    // the size has not changed.
    data.countLags = count < fitting;
}

// The byte offset is headerLen + (recNo - 1) * recLen, for example 97 + 2 * 20 = 137 for record 3.
// The range check runs before the read. On failure the buffer is blanked and recNo, eof and bof
// are left as they were.
int readRecord(Data4& data, long recNo) {
    std::uint64_t offset = data.headerLen + static_cast<std::uint64_t>(recNo - 1) * data.recLen;
    if (recNo < 1 || recNo > data.count || !data.file->read(offset, data.record.data(), data.recLen)) {
        blankRecord(data);
        return fail(data.engine, e4read, data.path + ": record " + std::to_string(recNo) + " cannot be read");
    }
    data.recNo = recNo;
    data.eof = data.bof = false;
    return r4success;
}

// Leaves bof unchanged; callers that reached the end by moving backward set it themselves.
int goEof(Data4& data) {
    blankRecord(data);
    // After the last record, the record number is count + 1.
    data.recNo = data.count + 1;
    data.eof = true;
    return r4eof;
}

// Any index error leaves the table at end of file before it is reported.
int cursorError(Data4& data, const std::string& error) {
    goEof(data);
    return fail(data.engine, e4index, data.path + ": " + error);
}

// The index may name a record the table does not hold, so the number is checked against count
// before the read.
int goToCursor(Data4& data) {
    long recNo = static_cast<long>(data.cursor.rec());
    if (recNo < 1 || recNo > data.count) {
        goEof(data);
        return fail(data.engine, e4index, data.path + ": index names record " + std::to_string(recNo) +
                                              " beyond the table");
    }
    return readRecord(data, recNo);
}

// Cuts the key to the tag's length and pads it with the tag's fill byte. For example, "AB" on a
// 10-byte tag becomes "AB" followed by 8 fill bytes.
std::string seekKey(const Tag4& tag, const char* key) {
    std::string padded(key, std::min<std::size_t>(std::strlen(key), static_cast<std::size_t>(tag.keyLen)));
    padded.resize(static_cast<std::size_t>(tag.keyLen), static_cast<char>(tag.fill));
    return padded;
}

// Flushes first so the seek starts from written data, then refreshes the count so records others
// appended can be reached. On success it returns the seek's own result, not readRecord's.
int seekPadded(Data4* data, Tag4* tag, const std::string& key) {
    if (d4flush(data) < 0) return data->engine->errorCode;
    refreshCount(*data);
    data->cursor.reset(tag);
    std::string error;
    int result = data->cursor.seek(key, error);
    if (result < 0) return cursorError(*data, error);
    if (result == r4eof) return goEof(*data);
    int read = goToCursor(*data);
    return read < 0 ? read : result;
}

}  // namespace

}  // namespace dbf

using namespace dbf;

Code4::Code4() = default;
// Destroying the engine closes every table it still holds.
Code4::~Code4() { code4close(this); }

// Resets the error state and switches on errOpen, safety and autoOpen; readOnly is left as it is.
void code4init(Code4* engine) {
    engine->errorCode = 0;
    engine->errorText.clear();
    engine->errOpen = true;
    engine->safety = true;
    engine->autoOpen = true;
}

// Each d4close removes its table from the list, so the loop ends. A failure does not stop the
// others from closing; it only makes the result -1.
int code4close(Code4* engine) {
    int result = 0;
    while (!engine->tables.empty()) {
        if (d4close(engine->tables.back().get()) < 0) result = -1;
    }
    return result;
}

int code4initUndo(Code4* engine) { return code4close(engine); }

// Opens and checks a table, reads its field list, opens its memo file and (with autoOpen) its
// index, and positions it on record 1. The engine then owns the Data4, and the pointer stays valid
// until d4close. On any failure before that point the partly built Data4 is destroyed and the
// engine holds the error.
Data4* d4open(Code4* engine, const char* hostPath) {
    if (hostPath == nullptr || *hostPath == 0) return openFailed(engine, e4open, "no file name given");
    auto data = std::make_unique<Data4>();
    data->engine = engine;
    data->path = hostPath;
    data->file = File4::open(hostPath, engine->readOnly);
    if (!data->file) return openFailed(engine, e4open, std::string(hostPath) + ": cannot open the file: " + systemReason());
    // The fixed part and, for most tables, the whole header and the first record in one read.
    const std::uint64_t size = data->file->sizeAtOpen();
    // At most 4096 bytes are read up front; a smaller file is read whole.
    std::vector<unsigned char> start(static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)));
    // A file shorter than 32 bytes, or a failed read, leaves start empty, so it is reported as not
    // a table.
    if (start.size() < 32 || !data->file->read(0, start.data(), start.size())) start.clear();
    const unsigned char* fixed = start.data();
    if (start.size() < 32 || !knownVersion(fixed[0]))
        return openFailed(engine, e4data, std::string(hostPath) + ": not a dBASE table");
    data->version = fixed[0];
    data->count = static_cast<long>(getLE32(fixed + 4));
    data->headerLen = getLE16(fixed + 8);
    data->recLen = getLE16(fixed + 10);
    // A header needs at least 33 bytes: the 32-byte fixed part and the field list's terminator.
    if (data->headerLen < 33 || data->recLen < 1 || data->headerLen > size)
        return openFailed(engine, e4data, std::string(hostPath) + ": the table header is malformed");
    // Example: header 97, recLen 20 and count 50 need 1097 bytes; a file shorter than that is
    // refused.
    if (data->headerLen + static_cast<std::uint64_t>(data->count) * data->recLen > size)
        return openFailed(engine, e4data, std::string(hostPath) + ": the record count goes beyond the file");
    const bool indexFlagged = (fixed[28] & 0x01) != 0;
    // When the first read already holds the whole header it is copied; otherwise the header is
    // read again at its full length.
    const bool whole = start.size() >= data->headerLen;
    std::vector<unsigned char> header(data->headerLen);
    if (whole) std::copy_n(start.begin(), header.size(), header.begin());
    std::string error;
    if ((!whole && !data->file->read(0, header.data(), header.size())) || !readFields(*data, header, error))
        return openFailed(engine, e4data, std::string(hostPath) + ": " + (error.empty() ? "header cut off" : error));
    // recLen + 1 bytes; blankRecord fills them as it needs.
    data->record.assign(data->recLen + 1, ' ');
    blankRecord(*data);
    if (!openMemo(*data, error)) return openFailed(engine, e4memo, std::string(hostPath) + ": " + error);
    if (engine->autoOpen && !openIndex(*data, indexFlagged, error))
        return openFailed(engine, e4index, std::string(hostPath) + ": " + error);
    data->recNo = 0;
    // An empty table opens at end of file.
    data->eof = data->count == 0;
    data->countedSize = size;
    // headerLen <= size was checked above, so the subtraction cannot wrap.
    data->countLags = static_cast<std::uint64_t>(data->count) < (size - data->headerLen) / data->recLen;
    engine->tables.push_back(std::move(data));
    Data4* opened = engine->tables.back().get();
    if (opened->count == 0) return opened;
    // If the first read reached past record 1, that record is copied from it instead of being read
    // again.
    if (start.size() >= opened->headerLen + opened->recLen) {
        std::copy_n(start.begin() + opened->headerLen, opened->recLen, opened->record.begin());
        opened->recNo = 1;
        opened->eof = opened->bof = false;
    } else if (readRecord(*opened, 1) < 0) {
        // readRecord has already stored the error; closing removes the table from the engine
        // again.
        d4close(opened);
        return nullptr;
    }
    return opened;
}

namespace {

// Normalises in place: the name is trimmed and uppercased and the type uppercased. 'L', 'D' and
// 'M' get fixed widths. 'C' needs a width of 1 to 254. 'N' and 'F' need a width of 1 to 20 and
// decimals of 0 or at most width - 2; for example, width 5 allows 3 decimals but not 4. Any other
// type, 'G' included, is refused.
bool validField(Field4info& info, std::string& error) {
    info.name = upper(trimRight(info.name));
    info.type = static_cast<char>(std::toupper(static_cast<unsigned char>(info.type)));
    if (info.width == 0) info.decimals = 0;
    if (info.name.empty() || info.name.size() > 10) {
        error = "field name \"" + info.name + "\" is empty or longer than 10 characters";
        return false;
    }
    switch (info.type) {
    case 'L': info.width = 1; info.decimals = 0; return true;
    case 'D': info.width = 8; info.decimals = 0; return true;
    case 'M': info.width = 10; info.decimals = 0; return true;
    case 'C':
        info.decimals = 0;
        if (info.width >= 1 && info.width <= 254) return true;
        break;
    case 'N': case 'F':
        if (info.width >= 1 && info.width <= 20 && info.decimals >= 0 &&
            (info.decimals == 0 || info.decimals <= info.width - 2))
            return true;
        break;
    default:
        error = "field " + info.name + " has the unknown type " + std::string(1, info.type);
        return false;
    }
    error = "field " + info.name + " has an impossible width";
    return false;
}

}  // namespace

namespace {

// Normalises and checks the field list; the record length (with the
// deletion flag) when it is usable, else 0 with the reason in error.
int checkedRecordLength(std::vector<Field4info>& fields, std::string& error) {
    // A list that is empty or has more than 255 fields is refused.
    if (fields.empty() || fields.size() > 255) {
        error = "no fields";
        return 0;
    }
    // Starts at 1 for the deletion flag.
    int recLen = 1;
    for (auto& field : fields) {
        if (!validField(field, error)) return 0;
        recLen += field.width;
    }
    // Names are compared after normalisation, so "name" and "NAME " count as the same field.
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            if (fields[i].name == fields[j].name) {
                error = "field " + fields[i].name + " twice";
                return 0;
            }
    // The header stores the record length in 16 bits.
    if (recLen > 65535) {
        error = "record too long";
        return 0;
    }
    return recLen;
}

// The header of a new, empty table: the fixed part, one descriptor per
// field, the terminator and the end-of-file mark.
std::vector<unsigned char> newTableHeader(const std::vector<Field4info>& fields, int recLen, bool memo,
                                          unsigned char codePage) {
    // The header length is 32 fixed bytes, 32 per field and one terminator; 3 fields give 129. The
    // vector has one byte more for the end-of-file mark. The record count at byte 4 stays zero.
    std::size_t headerLen = 32 + 32 * fields.size() + 1;
    std::vector<unsigned char> bytes(headerLen + 1, 0);
    // 0xF5 has bit 7 set and is not a .DBT version, so d4open looks for the .FPT this table gets.
    bytes[0] = memo ? 0xF5 : 0x03;
    todayBytes(bytes.data() + 1);
    putLE16(bytes.data() + 8, static_cast<std::uint16_t>(headerLen));
    putLE16(bytes.data() + 10, static_cast<std::uint16_t>(recLen));
    bytes[29] = codePage;
    int offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        unsigned char* descriptor = bytes.data() + 32 + 32 * i;
        // Names are at most 10 bytes, so the name's remaining bytes up to byte 10 stay zero from
        // the vector's initial fill.
        std::memcpy(descriptor, fields[i].name.data(), fields[i].name.size());
        descriptor[11] = static_cast<unsigned char>(fields[i].type);
        // The offset is stored, although readFields sums offsets from the widths instead of
        // reading this one.
        putLE32(descriptor + 12, static_cast<std::uint32_t>(offset));
        descriptor[16] = static_cast<unsigned char>(fields[i].width);
        descriptor[17] = static_cast<unsigned char>(fields[i].decimals);
        offset += fields[i].width;
    }
    bytes[headerLen - 1] = 0x0D;
    bytes[headerLen] = eofMarker;
    return bytes;
}

}  // namespace

namespace {

// Writes a new table (and its empty memo file) under temporary names and
// renames them into place, memo first, so that a failure (a full disc, a
// file-size limit, a kill) leaves no half table; the old table's index and a
// memo of another letter case, which are not the new table's, go. Empty on
// success, else why it failed.
std::string writeWholeTable(const std::string& path, const std::vector<unsigned char>& header, bool memo) {
    const std::string::size_type slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The temporary file sits in the same directory, so the later rename stays within one file
    // system. Its dot prefix hides it from ordinary listings on POSIX.
    const std::string temporary = directory + ".bvxnew-" + path.substr(directory.size());
    const std::string temporaryMemo = companionPath(temporary, ".FPT");
    const std::string memoPath = companionPath(path, ".FPT");
    auto file = File4::create(temporary);
    std::string failure;
    if (!file || !file->write(0, header.data(), header.size())) failure = "cannot write the file: " + systemReason();
    // Closes the new file before anything is renamed.
    file.reset();
    if (failure.empty() && memo && !Memo4::createEmpty(temporaryMemo))
        failure = "cannot write the memo file: " + systemReason();
    if (failure.empty()) {
        // Removes the old index and any memo file found under a letter case other than memoPath,
        // since neither belongs to the new table.
        for (const char* extension : {".CDX", ".FPT"}) {
            const std::string old = findCompanion(path, extension);
            if (!old.empty() && old != memoPath) ::unlink(old.c_str());
        }
        // The memo goes into place before the table, so the new table never exists without its
        // memo. A table without memo fields also removes an old memo file of that exact name.
        if (memo && ::rename(temporaryMemo.c_str(), memoPath.c_str()) != 0)
            failure = "cannot rename the memo file into place: " + systemReason();
        else if (!memo) ::unlink(memoPath.c_str());
    }
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = "cannot rename the file into place: " + systemReason();
    // On failure both temporaries are removed; removing a file that was never made only fails
    // quietly.
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        ::unlink(temporaryMemo.c_str());
    }
    return failure;
}

}  // namespace

// Works on a copy of the field list because validation normalises it. The table is created through
// writeWholeTable and then opened with d4open. Only a table made here is marked soleWriter, which
// lets appends gather in memory.
Data4* d4create(Code4* engine, const char* hostPath, const std::vector<Field4info>& fieldList, unsigned char codePage) {
    if (hostPath == nullptr || *hostPath == 0) return openFailed(engine, e4create, "no file name given");
    std::vector<Field4info> fields = fieldList;
    std::string error;
    const int recLen = checkedRecordLength(fields, error);
    if (recLen == 0) return openFailed(engine, e4create, std::string(hostPath) + ": " + error);
    struct stat existing {};
    // With safety on, an existing file of that name is never replaced.
    if (engine->safety && stat(hostPath, &existing) == 0)
        return openFailed(engine, e4create, std::string(hostPath) + ": the file exists");

    const bool memo = std::any_of(fields.begin(), fields.end(), [](const Field4info& field) { return field.type == 'M'; });
    const std::string failure = writeWholeTable(hostPath, newTableHeader(fields, recLen, memo, codePage), memo);
    if (!failure.empty()) return openFailed(engine, e4create, std::string(hostPath) + ": " + failure);
    Data4* data = d4open(engine, hostPath);
    // The error text from d4open is kept, and only the code becomes e4create.
    if (data == nullptr) engine->errorCode = e4create;
    else data->soleWriter = true;
    return data;
}

namespace {

// Appended records wait in memory and are written together, with the
// end-of-file mark and the header's count, at d4flush (which every move and
// d4close make first). A table this handle created has no other writer, so
// its appends gather up to this many bytes: filling a disc index of a million
// records takes a few hundred writes instead of several system calls a record.
constexpr std::size_t appendBatchBytes = std::size_t{1} << 20;

// Copies the current record, when changed, to its place among the waiting ones.
void keepCurrent(Data4& data) {
    // Acts only when the current record has changed and lies between appendedFrom and count, the
    // records still waiting in memory.
    if (!data.changed || data.appended.empty() || data.recNo < data.appendedFrom || data.recNo > data.count) return;
    data.changed = false;
    // Any deletion-flag byte other than '*' is stored as a space.
    data.record[0] = data.record[0] == '*' ? '*' : ' ';
    // Example: appendedFrom 101, recNo 103 and recLen 20 put the record 40 bytes into the batch.
    const std::size_t at = static_cast<std::size_t>(data.recNo - data.appendedFrom) * data.recLen;
    std::memcpy(data.appended.data() + at, data.record.data(), data.recLen);
}

int writeAppended(Data4& data) {
    keepCurrent(data);
    // The end-of-file mark goes after the last waiting record, so the file still ends with 0x1A.
    data.appended.push_back(static_cast<char>(eofMarker));
    const std::uint64_t offset = data.headerLen + static_cast<std::uint64_t>(data.appendedFrom - 1) * data.recLen;
    const bool written = data.file->write(offset, data.appended.data(), data.appended.size());
    std::vector<char>().swap(data.appended);   // nothing held while no appends wait
    if (!written) return fail(data.engine, e4write, data.path + ": a record cannot be appended: " + systemReason());
    // The header count is written only after the records themselves, so a failed record write
    // leaves the old count.
    if (!writeHeaderCount(data))
        return fail(data.engine, e4write, data.path + ": the header cannot be written: " + systemReason());
    // Marks the table so that d4close writes the header again.
    data.updated = true;
    return 0;
}

}  // namespace

int d4flush(Data4* data) {
    // Waiting appends go first, since the current record may be one of them and keepCurrent copies
    // it into the batch.
    if (!data->appended.empty() && writeAppended(*data) < 0) return data->engine->errorCode;
    if (!data->changed) return 0;
    // The change flag is cleared even when the record number is out of range, as at end of file,
    // so such a change is dropped.
    data->changed = false;
    if (data->recNo < 1 || data->recNo > data->count) return 0;
    data->record[0] = data->record[0] == '*' ? '*' : ' ';
    std::uint64_t offset = data->headerLen + static_cast<std::uint64_t>(data->recNo - 1) * data->recLen;
    if (!data->file->write(offset, data->record.data(), data->recLen))
        return fail(data->engine, e4write,
                    data->path + ": record " + std::to_string(data->recNo) + " cannot be written: " + systemReason());
    data->updated = true;
    return 0;
}

// Flushes, rewrites the header's date and count if anything was written, then removes the table
// from the engine, which destroys the Data4; the pointer must not be used afterwards. A flush
// error takes precedence over a header error.
int d4close(Data4* data) {
    if (data == nullptr) return -1;
    int result = d4flush(data);
    if (data->updated && !writeHeaderCount(*data) && result == 0)
        result = fail(data->engine, e4write, data->path + ": the header cannot be written: " + systemReason());
    auto& tables = data->engine->tables;
    auto found = std::find_if(tables.begin(), tables.end(), [data](const auto& table) { return table.get() == data; });
    if (found != tables.end()) tables.erase(found);
    return result;
}

// The record number is checked by readRecord against the count just refreshed.
int d4go(Data4* data, long recNo) {
    if (d4flush(data) < 0) return data->engine->errorCode;
    refreshCount(*data);
    return readRecord(*data, recNo);
}

namespace {

// Without a selected tag it goes to record 1 or to the last record. With a tag, the top of a
// descending tag is the other end of the key order, so first() is told bottom != descending. An
// empty table or index sets both bof and eof.
int topOrBottom(Data4* data, bool bottom) {
    if (d4flush(data) < 0) return data->engine->errorCode;
    refreshCount(*data);
    Tag4* tag = data->selected;
    if (tag == nullptr) {
        if (data->count == 0) {
            data->bof = true;
            return goEof(*data);
        }
        return readRecord(*data, bottom ? data->count : 1);
    }
    data->cursor.reset(tag);
    std::string error;
    int state = data->cursor.first(bottom != tag->descending, error);
    if (state < 0) return cursorError(*data, error);
    if (state == 0) {
        data->bof = true;
        return goEof(*data);
    }
    return goToCursor(*data);
}

}  // namespace

int d4top(Data4* data) { return topOrBottom(data, false); }
int d4bottom(Data4* data) { return topOrBottom(data, true); }

namespace {

// The Julian day number of a CCYYMMDD text (the key of a date tag), or
// nothing when the text is no such date. A blank date indexes as 0.
std::optional<double> julianDayOf(std::string_view text) {
    // Leading and trailing spaces are ignored, and text that is all spaces gives 0.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0.0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    auto number = [&text](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    // The day is only checked to be 1 to 31, whatever the month. January and February count as
    // months 10 and 11 of the year before: for month 1, a = 1, m = 10 and y = year + 4799.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // The Gregorian calendar's day count (Fliegel and Van Flandern).
    const int a = (14 - month) / 12;
    const long y = year + 4800 - a;
    const long m = month + 12 * a - 3;
    return static_cast<double>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

// The tag a seek goes through: the selected one, else the default tag, which
// becomes the selected one so that the skips after the seek walk its order.
Tag4* seekTag(Data4* data) {
    if (data->selected == nullptr) {
        Tag4* tag = d4tagDefault(data);
        if (tag != nullptr) d4tagSelect(data, tag);
    }
    return data->selected;
}

}  // namespace

// A tag with a fill byte takes the text padded as its key. A date tag takes the text's day number.
// Any other tag takes the text read as a number, after its leading spaces and one '+' are dropped,
// since from_chars accepts no '+'. Text that does not start with a number leaves value at 0 and
// seeks 0.
int d4seek(Data4* data, const char* key) {
    Tag4* tag = seekTag(data);
    if (tag == nullptr) return r4noTag;
    if (key == nullptr) return fail(data->engine, e4parm, "seek without a key");
    if (tag->fill != 0) return seekPadded(data, tag, seekKey(*tag, key));
    const std::string_view text(key);
    if (tag->keyType == 'D') {
        const std::optional<double> day = julianDayOf(text);
        if (!day) return fail(data->engine, e4parm, "tag " + tag->name + " holds dates; \"" + std::string(text) +
                                                        "\" is no CCYYMMDD date");
        return d4seekDouble(data, *day);
    }
    // When the text is all spaces, find_first_not_of gives npos, and the min turns that into an
    // empty view.
    std::string_view digits = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return d4seekDouble(data, value);
}

// Builds an 8-byte key whose bytes sort as the numbers do. A negative value has all its bits
// inverted; any other value has only its sign bit flipped. The result is stored high byte first.
// For example, 1.0 (0x3FF0...) becomes 0xBFF0..., and -1.0 (0xBFF0...) becomes 0x400F..., which
// sorts below it.
int d4seekDouble(Data4* data, double value) {
    Tag4* tag = seekTag(data);
    if (tag == nullptr) return r4noTag;
    if (tag->keyLen != 8) return fail(data->engine, e4parm, "tag " + tag->name + " has no numeric keys");
    if (value == 0) value = 0;   // -0 sorts as +0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = value < 0 ? ~bits : bits ^ (1ull << 63);
    std::string key(8, '\0');
    for (int i = 0; i < 8; ++i) key[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    return seekPadded(data, tag, key);
}

// Without a tag it moves by record number. From end of file, a backward skip counts from count +
// 1, so with 10 records -1 lands on record 10. A target before record 1 reads record 1 and reports
// r4bof. With a tag, a backward skip from end of file first goes to the bottom and counts that as
// one step.
int d4skip(Data4* data, long n) {
    if (d4flush(data) < 0) return data->engine->errorCode;
    refreshCount(*data);
    if (n == 0) return data->eof ? r4eof : r4success;
    Tag4* tag = data->selected;
    if (tag == nullptr) {
        long target = (data->eof && n < 0 ? data->count + 1 : data->recNo) + n;
        if (target < 1) {
            data->bof = true;
            readRecord(*data, 1);
            // Set again because readRecord clears bof when it succeeds.
            data->bof = true;
            return r4bof;
        }
        if (target > data->count) return goEof(*data);
        return readRecord(*data, target);
    }
    if (data->eof && n < 0) {
        int result = d4bottom(data);
        if (result != r4success) return result;
        ++n;
    }
    // The cursor must be positioned on this same tag; otherwise the skip ends at end of file.
    if (data->eof || data->cursor.tag() != tag || !data->cursor.positioned()) return goEof(*data);
    // Moves forward through the keys when skipping forward on an ascending tag, and the other way
    // for a descending tag or a backward skip.
    int direction = (n > 0) == !tag->descending ? 1 : -1;
    std::string error;
    for (long step = 0; step < std::labs(n); ++step) {
        int moved = data->cursor.step(direction, error);
        if (moved < 0) return cursorError(*data, error);
        if (moved == 0) {
            if (n > 0) return goEof(*data);
            data->bof = true;
            int result = d4top(data);
            data->bof = true;
            return result == r4success ? r4bof : result;
        }
    }
    return goToCursor(*data);
}

bool d4eof(Data4* data) { return data->eof; }
bool d4bof(Data4* data) { return data->bof; }

// For a table this handle created, a new record joins the waiting batch while the batch is under
// appendBatchBytes. Otherwise it flushes, refreshes the count and starts a new batch at count + 1.
// With recLen 100, a batch takes 10486 records before the next append writes it. The new record is
// blank, becomes the current one and sits at the new count.
int d4appendBlank(Data4* data) {
    const bool gathering = data->soleWriter && !data->appended.empty() && data->appended.size() < appendBatchBytes;
    if (gathering) {
        keepCurrent(*data);
    } else {
        if (d4flush(data) < 0) return data->engine->errorCode;
        refreshCount(*data);
        if (data->file->readOnly()) return fail(data->engine, e4write, data->path + ": the table is read only");
        data->appendedFrom = data->count + 1;
    }
    data->appended.resize(data->appended.size() + data->recLen, ' ');
    ++data->count;
    blankRecord(*data);
    data->recNo = data->count;
    data->eof = data->bof = false;
    // In a table others may append to, the record takes its place in the file
    // at once, so that their next append goes after it.
    if (!data->soleWriter && writeAppended(*data) < 0) return data->engine->errorCode;
    return 0;
}

long d4recNo(Data4* data) { return data->recNo; }
long d4recCount(Data4* data) {
    // While appends wait, count includes records the file's header does not count yet, so the
    // header is not read again.
    if (data->appended.empty()) refreshCount(*data);
    return data->count;
}
bool d4deleted(Data4* data) { return data->record[0] == '*'; }
// Only the buffer changes; the flag reaches the file at the next flush.
void d4delete(Data4* data) {
    data->record[0] = '*';
    data->changed = true;
}
int d4numFields(Data4* data) { return static_cast<int>(data->fields.size()); }
// Field numbers start at 1; 0 or a number past the last field gives nullptr.
Field4* d4fieldJ(Data4* data, int j) {
    if (j < 1 || j > d4numFields(data)) return nullptr;
    return data->fields[static_cast<std::size_t>(j - 1)].get();
}
bool d4readOnly(Data4* data) { return data->file->readOnly(); }
Code4* d4engine(Data4* data) { return data->engine; }

// Matches names without regard to case and ignores trailing spaces in the name asked for.
Field4* d4field(Data4* data, const char* name) {
    if (name == nullptr) return nullptr;
    std::string wanted = trimRight(name);
    for (auto& field : data->fields)
        if (strcasecmp(field->name.c_str(), wanted.c_str()) == 0) return field.get();
    return nullptr;
}

Tag4* d4tag(Data4* data, const char* name) {
    if (!data->index || name == nullptr) return nullptr;
    std::string wanted = trimRight(name);
    for (auto& tag : data->index->tags())
        if (strcasecmp(tag->name.c_str(), wanted.c_str()) == 0) return tag.get();
    return nullptr;
}

// The selected tag, else the index's first tag, else nullptr when there is no index or it has no
// tags.
Tag4* d4tagDefault(Data4* data) {
    if (data->selected != nullptr) return data->selected;
    if (!data->index || data->index->tags().empty()) return nullptr;
    return data->index->tags().front().get();
}

Tag4* d4tagSelected(Data4* data) { return data->selected; }

// Selecting nullptr returns top, bottom and skip to record-number order.
void d4tagSelect(Data4* data, Tag4* tag) {
    data->selected = tag;
    data->cursor.reset(tag);
}

// nullptr gives the first tag; the last tag, or a tag not in this index, gives nullptr.
Tag4* d4tagNext(Data4* data, Tag4* tag) {
    if (!data->index) return nullptr;
    const auto& tags = data->index->tags();
    if (tag == nullptr) return tags.empty() ? nullptr : tags.front().get();
    for (std::size_t i = 0; i + 1 < tags.size(); ++i)
        if (tags[i].get() == tag) return tags[i + 1].get();
    return nullptr;
}

const char* t4alias(Tag4* tag) { return tag->name.c_str(); }
const char* t4expr(Tag4* tag) { return tag->expression.c_str(); }
int t4keyLen(Tag4* tag) { return tag->keyLen; }

// Works on a whole table held in memory. It keeps the header, copies every record whose 1-based
// number is not in dropped, rewrites the count and adds 0x1A. Any bytes after the counted records
// are not copied. Example: 5 records with {2, 4} dropped keep records 1, 3 and 5, with a count of
// 3.
std::optional<std::string> d4bytesWithoutRecords(std::string_view tableBytes, const std::vector<long>& dropped) {
    constexpr std::size_t headerStart = 32;
    if (tableBytes.size() < headerStart) return std::nullopt;
    const auto* header = reinterpret_cast<const unsigned char*>(tableBytes.data());
    const std::size_t headerLength = dbf::getLE16(header + 8);
    const std::size_t recordLength = dbf::getLE16(header + 10);
    const std::size_t records = dbf::getLE32(header + 4);
    // Refuses an image whose counted records would run past its end, or whose record length is
    // zero.
    if (recordLength == 0 || headerLength + records * recordLength > tableBytes.size()) return std::nullopt;
    std::string kept(tableBytes.substr(0, headerLength));
    for (std::size_t record = 1; record <= records; ++record)
        if (std::find(dropped.begin(), dropped.end(), static_cast<long>(record)) == dropped.end())
            kept += tableBytes.substr(headerLength + (record - 1) * recordLength, recordLength);
    dbf::putLE32(reinterpret_cast<unsigned char*>(kept.data()) + 4,
                 static_cast<std::uint32_t>((kept.size() - headerLength) / recordLength));
    kept += '\x1A';
    return kept;
}
