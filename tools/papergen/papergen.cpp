// papergen: writes the driver's paper table (resource 258/1) from its source
// table, driver/res/paper_table.inc.
//
//   papergen OUTPUT
//
// The image is the table's byte layout (driver/core/paper.h), padded with
// zeros to its resource size. A malformed source table (a record out of order,
// a text longer than its field, a set entry naming a missing record) stops the
// build instead of shipping a broken table.
#include "driver/core/paper.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using morvexa::PaperRecord;
using morvexa::PaperSet;
using morvexa::PaperSetEntry;
using morvexa::PaperTableHeader;

struct SourceSet {
    int number;
    std::vector<PaperSetEntry> entries;
};

// A text of exactly size bytes fits and then has no terminating zero, so readers of the field must
// stop at its size. Shorter texts are padded with zeros. False makes Build stop.
bool SetText(char* field, std::size_t size, const char* text, const char* what, int number) {
    const std::size_t n = std::strlen(text);
    if (n > size) {
        std::fprintf(stderr, "papergen: record %d: %s longer than %zu bytes\n", number, what, size);
        return false;
    }
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
    return true;
}

// The numbers stay plain ints here; Build narrows them to the 16-bit fields of the image.
struct RawRecord {
    int number;
    int cx, cy, pcx, pcy, xo, yo;
    const char* command;
    const char* pjl;
};

// Both halves of the source come from the one file: the sets are the
// PAPER_SET blocks, the records the PAPER_RECORD lines.
struct Source {
    std::vector<SourceSet> sets;
    std::vector<RawRecord> records;
};

Source LoadSource() {
    Source s;
// The macro ends in an open assignment, so the braced list that follows PAPER_SET(n) in the table
// becomes that set's entries.
#define PAPER_SET(n) s.sets.push_back(SourceSet{n, {}}); s.sets.back().entries =
#define PAPER_RECORD(n, cx, cy, pcx, pcy, xo, yo, cmd, pjl) \
    s.records.push_back(RawRecord{n, cx, cy, pcx, pcy, xo, yo, cmd, pjl});
#include "driver/res/paper_table.inc"
#undef PAPER_SET
#undef PAPER_RECORD
    return s;
}

// Checks the whole source before touching out, so a failed build leaves out as it was.
bool Build(std::vector<unsigned char>& out) {
    const Source src = LoadSource();
    std::vector<PaperRecord> records;
    for (const RawRecord& r : src.records) {
        // Sets refer to records by index, so a number must equal its position. With 0, 1, 3 the
        // third record fails, because two records are stored by then; a duplicate fails in the
        // same way.
        if (r.number != static_cast<int>(records.size())) {
            std::fprintf(stderr, "papergen: record %d out of order\n", r.number);
            return false;
        }
        PaperRecord rec{};
        rec.cxPaper = static_cast<std::int16_t>(r.cx);
        rec.cyPaper = static_cast<std::int16_t>(r.cy);
        rec.cxPrintable = static_cast<std::int16_t>(r.pcx);
        rec.cyPrintable = static_cast<std::int16_t>(r.pcy);
        rec.xOffset = static_cast<std::int16_t>(r.xo);
        rec.yOffset = static_cast<std::int16_t>(r.yo);
        if (!SetText(rec.szPageCommand, sizeof rec.szPageCommand, r.command, "page command", r.number) ||
            !SetText(rec.szPjlPaperName, sizeof rec.szPjlPaperName, r.pjl, "PJL name", r.number))
            return false;
        records.push_back(rec);
    }
    std::vector<PaperSet> sets;
    for (const SourceSet& s : src.sets) {
        if (s.number != static_cast<int>(sets.size()) || s.entries.size() > morvexa::kPaperSetEntries) {
            std::fprintf(stderr, "papergen: set %d out of order or too long\n", s.number);
            return false;
        }
        // Value-initialized, so the slots beyond cEntries are zero in the image.
        PaperSet set{};
        set.cEntries = static_cast<std::uint16_t>(s.entries.size());
        for (std::size_t i = 0; i < s.entries.size(); ++i) {
            const PaperSetEntry& e = s.entries[i];
            // This test needs the finished record list, which is why sets are built after records.
            // With 10 records, 9 is the highest valid index.
            if (e.wPortrait >= records.size() || e.wLandscape >= records.size()) {
                std::fprintf(stderr, "papergen: set %d entry %zu names a missing record\n", s.number, i);
                return false;
            }
            set.entries[i] = e;
        }
        sets.push_back(set);
    }
    PaperTableHeader h{};
    h.cSets = static_cast<std::uint16_t>(sets.size());
    h.cRecords = static_cast<std::uint16_t>(records.size());
    // Offsets count from the start of the image: header, then the sets, then the records, with no
    // gap between them.
    h.dwSetOffset = sizeof(PaperTableHeader);
    h.dwRecordOffset = static_cast<std::uint32_t>(sizeof(PaperTableHeader) + sets.size() * sizeof(PaperSet));
    const std::size_t end = h.dwRecordOffset + records.size() * sizeof(PaperRecord);
    // kPaperTableBytes is a minimum size: a longer table is written in full and not cut.
    out.assign(end > morvexa::kPaperTableBytes ? end : morvexa::kPaperTableBytes, 0);
    std::memcpy(out.data(), &h, sizeof h);
    // The structs are copied as raw bytes, so their layout in memory is the file format, including
    // field order, padding and the host's byte order.
    std::memcpy(out.data() + h.dwSetOffset, sets.data(), sets.size() * sizeof(PaperSet));
    std::memcpy(out.data() + h.dwRecordOffset, records.data(), records.size() * sizeof(PaperRecord));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: papergen OUTPUT\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!Build(bytes)) return 1;
    // Written beside the target and renamed at the end, so a failed run does not leave a partial
    // file under the name the build looks for.
    const std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        std::perror(tmp.c_str());
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The order matters: fclose runs first, so the file is closed on each path, and its result
    // counts because buffered data may fail only when flushed. The rename is reached only if both
    // the write and the close succeeded.
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
