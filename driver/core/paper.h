// The paper table: the driver's resource (type 258, id 1) that lists, per
// model, the papers it takes and for each paper and orientation the page size,
// the printable area, the offsets and the PCL page command; and the lookup that
// turns a paper code and the settings into a context's page geometry.
//
// The resource is built from one readable source table (driver/res/
// paper_table.inc) by tools/papergen; the records below are its byte layout.
#pragma once

#include "driver/core/devmode.h"

#include <cstddef>
#include <optional>
#include <span>

namespace morvexa {

constexpr WORD kPaperTableType = 258;
constexpr WORD kPaperTableId = 1;
constexpr int kPaperSetEntries = 15;
constexpr int kPaperSetsUsed = 2;  // a reader looks at two sets at most

#pragma pack(push, 1)
struct PaperTableHeader {
    WORD cSets;
    WORD cRecords;
    DWORD dwSetOffset;
    DWORD dwRecordOffset;
};
struct PaperSetEntry {
    WORD wPaperBit;
    WORD wPortrait;   // record index
    WORD wLandscape;  // record index
};
struct PaperSet {
    WORD cEntries;  // at most 15
    PaperSetEntry entries[kPaperSetEntries];
};
// Sizes, printable area and offsets in 300-dpi dots in the resource; in device
// dots once FindPaperFormat has scaled them.
struct PaperRecord {
    INT cxPaper;
    INT cyPaper;
    INT cxPrintable;
    INT cyPrintable;
    INT xOffset;
    INT yOffset;
    INT dxUserMargin;  // user-defined size: top offset registration, decipoints
    INT dyUserMargin;  // user-defined size: left offset registration, decipoints
    char szPageCommand[18];
    char szPjlPaperName[8];
};
// What FindPaperFormat hands out: the record and six device-dot words. With
// one page per sheet they are the record's first six words before the logical
// scaling (the physical sheet); with 2 or 4 pages per sheet the last two are
// the origin of the first page cell.
struct BandPaperRecord {
    PaperRecord rec;
    INT cxSheet;
    INT cySheet;
    INT cxSheetPrintable;
    INT cySheetPrintable;
    union {
        INT xSheetOffset;
        INT xNupOrigin;
    };
    union {
        INT ySheetOffset;
        INT yNupOrigin;
    };
};
#pragma pack(pop)

static_assert(sizeof(PaperTableHeader) == 12);
static_assert(sizeof(PaperSetEntry) == 6);
static_assert(sizeof(PaperSet) == 92);
static_assert(sizeof(PaperRecord) == 42);
static_assert(sizeof(BandPaperRecord) == 54);
static_assert(offsetof(PaperTableHeader, dwSetOffset) == 4);
static_assert(offsetof(PaperTableHeader, dwRecordOffset) == 8);
static_assert(offsetof(PaperSet, entries) == 2);
static_assert(offsetof(PaperRecord, xOffset) == 8);
static_assert(offsetof(PaperRecord, dxUserMargin) == 12);
static_assert(offsetof(PaperRecord, dyUserMargin) == 14);
static_assert(offsetof(PaperRecord, szPageCommand) == 16);
static_assert(offsetof(PaperRecord, szPjlPaperName) == 34);
static_assert(offsetof(BandPaperRecord, cxSheet) == 42);
static_assert(offsetof(BandPaperRecord, xNupOrigin) == 50);
static_assert(offsetof(BandPaperRecord, yNupOrigin) == 52);

// The table as shipped: two sets, 32 records; the data end at 1,540 bytes and
// the resource is padded with zeros to 1,552.
constexpr DWORD kPaperTableDataEnd = 12 + 2 * 92 + 32 * 42;
constexpr DWORD kPaperTableBytes = 1552;
static_assert(kPaperTableDataEnd == 1540);

// The paper bit of a code for the lookup (258 included); 0 when unknown.
WORD PaperLookupBit(INT code);
// The settings code's table: the same without 258.
WORD PaperCodeToMask(INT code);
// The language string of a paper's name; any other bit gives 1120 (Letter).
WORD PaperMaskToNameId(WORD bit);

// A checked view of a paper-table image. Every index from the header, the
// set or the settings is checked against the image's real size; anything
// out of range reads as missing.
struct PaperTableView {
    std::span<const BYTE> bytes;

    std::optional<PaperTableHeader> Header() const;
    // The set, or nothing when the set index is not below the header's count
    // (at most 2), the entry count exceeds 15 or the bytes are short.
    std::optional<PaperSet> Set(INT index) const;
    std::optional<PaperRecord> Record(WORD index) const;
};

// For each paper set (at most 2) the OR of its entries' bits; false when the
// header cannot be read. A set offset other than 12 leaves `masks` unchanged.
bool GetPaperMasks(std::span<const BYTE> table, WORD masks[2]);

// ScaleLength: a length scaled to the page as the printer sees it (N-up cells,
// posters, the reduction). Writes back the normalised pages per sheet and
// scale, as the record's readers expect.
INT ScaleLength(PrivateDevMode& dm, INT a);

// FindPaperFormat: the page geometry of paper `code` (bit 15: fill the six
// device-dot words) for the settings `dm`, from the table image. Writes the
// derived fields of `dm` (paper and tile size, N-up cell). False when the set
// lacks the paper, an index or the bytes are bad, or a user size fits no
// candidate.
bool FindPaperFormat(std::span<const BYTE> table, BandPaperRecord& out, PrivateDevMode& dm,
                     WORD code);

// The same over the driver's own resource 258/1 (the module `instance`).
bool FindPaperFormat(BandPaperRecord& out, win::HINSTANCE instance, PrivateDevMode& dm, WORD code);
bool GetPaperMasks(win::HINSTANCE instance, WORD masks[2]);
// Of the driver itself (gModule.startup.gInstance).
bool GetDriverPaperMasks(WORD masks[2]);

}  // namespace morvexa
