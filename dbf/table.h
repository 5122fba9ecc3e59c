// The engine's open table: header facts, fields, the current record buffer
// with its changed flag, the memo file and the production index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/cdx.h"
#include "dbf/dbf.h"
#include "dbf/file4.h"
#include "dbf/memo.h"

struct Field4 {
    Data4* data = nullptr;
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;   // inside the record, after the deletion flag
};

struct Data4 {
    Code4* engine = nullptr;
    std::string path;
    std::unique_ptr<dbf::File4> file;
    unsigned char version = 0x03;
    std::uint32_t headerLen = 0;
    std::uint32_t recLen = 0;
    long count = 0;
    std::uint64_t countedSize = 0;   // file size when count was last taken from the header
    bool countLags = false;          // the file then held more records than the header counted
    std::vector<std::unique_ptr<Field4>> fields;
    std::vector<char> record;        // recLen bytes and a terminating 0
    long recNo = 0;                  // 0: no record yet; count + 1: end of file
    bool eof = true;
    bool bof = true;
    bool changed = false;            // the record buffer differs from the file
    bool updated = false;            // the header date is to be rewritten
    bool soleWriter = false;         // created by this handle: no appends by others to wait for
    std::vector<char> appended;      // appended records not yet written, from record appendedFrom on
    long appendedFrom = 0;
    std::unique_ptr<dbf::Memo4> memo;
    std::unique_ptr<dbf::CdxIndex> index;
    Tag4* selected = nullptr;
    dbf::TagCursor cursor;
};

namespace dbf {

// Records an error in the engine and returns code.
int fail(Code4* engine, int code, std::string text);
bool isBinaryMemo(const Data4& data);
// Opens an index file of the table; tags keyed on a field that is not a
// character field get binary (zero-filled) keys.
std::unique_ptr<CdxIndex> openTableIndex(Data4& data, const std::string& path, std::string& error);

}  // namespace dbf
