/*
 * Finds a titled definition in the escape-sequence file, streams its bytes to the output, and
 * sends the PCL commands that record, end and call overlay macros. Each send reopens the file and
 * reads forward only: DEFSTART, TITLE, the title, the section keyword, the selector, the quoted
 * data, then a file or macro tail. Parsing draws on the single buffer in gModule.escseq, so two
 * parses cannot be interleaved. The dialog's title list walks the same keywords.
 */
#include "driver/core/escseq.h"

#include <cstring>

#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/stream.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/files.h"

namespace morvexa {

namespace {

constexpr char kDefEnd[] = "DEFEND";

bool IsDigit(std::int16_t c) { return c >= '0' && c <= '9'; }
bool IsBlank(std::int16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

HFILE OpenEscSeq() {
    win::OFSTRUCT of{};
    const HFILE f = win::OpenFile(kEscSeqFileName, &of, win::OF_READ);
    // The buffer outlives the handle, so bytes left from an earlier parse would otherwise be
    // returned as the start of this file.
    if (f != win::HFILE_ERROR) ReadEscSeqChar(-1);
    return f;
}

// One matcher of a keyword: fed a character at a time.
struct Matcher {
    const char* word;
    int matched = 0;
    // True when the word is complete. A mismatch starts over with the next
    // character; the mismatching one is not tried as the first letter.
    bool Feed(std::int16_t c) {
        if (c == static_cast<BYTE>(word[matched])) {
            if (word[++matched] == '\0') return true;
        } else {
            matched = 0;
        }
        return false;
    }
};

// Reads to the next double quote: true when found.
bool SkipToQuote(HFILE f) {
    for (;;) {
        const std::int16_t c = ReadEscSeqChar(f);
        if (c == -1) return false;
        if (c == '"') return true;
    }
}

// Reads the name up to the closing # through the shared buffer, but the named file through its own
// local buffer, which leaves the parse position alone. An empty name or a file that cannot be
// opened sends nothing.
void SendEscSeqFile(PDEVICE* pdev, HFILE f) {
    char name[kEscSeqFileNameMax + 1];
    int len = 0;
    for (;;) {
        const std::int16_t c = ReadEscSeqChar(f);
        if (c == -1 || c == '#') break;
        if (len < kEscSeqFileNameMax) name[len++] = static_cast<char>(c);
    }
    name[len] = '\0';
    if (len == 0) return;
    win::OFSTRUCT of{};
    const HFILE data = win::OpenFile(name, &of, win::OF_READ);
    if (data == win::HFILE_ERROR) return;
    BYTE piece[kEscSeqFilePiece];
    for (;;) {
        const win::UINT16 n = win::_lread(data, piece, sizeof piece);
        if (n == 0 || n == 0xFFFF) break;
        if (PutBytes(pdev, piece, n) != 0) break;
        // A short read means the end of the file, which saves one more read.
        if (n < sizeof piece) break;
    }
    win::_lclose(data);
}

// Turns "@ 12" into the eight bytes ESC&f12y3X. The first character that is neither a space nor a
// digit ends the number, as does the end of the file; without a digit nothing is sent.
void SendEscSeqMacro(PDEVICE* pdev, HFILE f) {
    char text[3 + kEscSeqMacroMax + 3 + 1] = {0x1B, '&', 'f'};
    int len = 3;
    int kept = 0;
    for (;;) {
        const std::int16_t c = ReadEscSeqChar(f);
        if (c == ' ') continue;  // blanks are allowed between the digits but make no PCL
        if (!IsDigit(c)) break;
        if (kept < kEscSeqMacroMax) {
            text[len++] = static_cast<char>(c);
            ++kept;
        }
    }
    if (kept == 0) return;
    std::memcpy(text + len, "y3X", 3);
    len += 3;
    PutBytes(pdev, text, static_cast<WORD>(len));
}

// The selector, the data and its tail, when the selector takes this page.
void SendEscSeqData(PDEVICE* pdev, HFILE f, std::int16_t page) {
    std::int16_t c;
    do {
        c = ReadEscSeqChar(f);
    } while (IsBlank(c));
    if (c == -1) return;
    if (c == 'A') {
        c = ReadEscSeqChar(f);
    } else {
        char number[8];
        const int n = IntToText(page, number);
        // Page 12 needs '1' then '2'. After the loop c holds the character following the number.
        // Returning midway is fine because the caller closes the file next.
        for (int i = 0; i < n; ++i) {
            if (c != static_cast<BYTE>(number[i])) return;
            c = ReadEscSeqChar(f);
        }
        // The whole number must be the page's: selector 12 is not page 1.
        if (IsDigit(c)) return;
    }
    while (c != '"') {
        if (c == -1) return;
        c = ReadEscSeqChar(f);
    }
    BYTE piece[kEscSeqDataPiece];
    int n = 0;
    // Data goes out in full pieces plus a remainder: 45 bytes make 20, 20 and 5. If the file ends
    // before the closing quote, the bytes collected so far are still sent, but no tail is looked
    // for.
    for (;;) {
        c = ReadEscSeqChar(f);
        if (c == -1 || c == '"') break;
        piece[n++] = static_cast<BYTE>(c);
        if (n == kEscSeqDataPiece) {
            PutBytes(pdev, piece, static_cast<WORD>(n));
            n = 0;
        }
    }
    if (n != 0) PutBytes(pdev, piece, static_cast<WORD>(n));
    if (c == -1) return;
    // The tail mark must directly follow the closing quote; a blank between them means no tail.
    c = ReadEscSeqChar(f);
    if (c == '#') SendEscSeqFile(pdev, f);
    if (c == '@') SendEscSeqMacro(pdev, f);
}

// Finds the selected definition and sends the data of its `section`.
std::int16_t SendEscSeqSection(PDEVICE* pdev, const char* section) {
    const HFILE f = OpenEscSeq();
    if (f == win::HFILE_ERROR) return -1;
    const char* title = pdev->mode.szOverlayTitle;
    for (;;) {
        if (FindEscSeqKeyword(f, "DEFSTART", true) != 0) break;
        if (FindEscSeqKeyword(f, "TITLE", true) != 0) break;
        if (!SkipToQuote(f)) break;
        bool match = true;
        bool end = false;
        for (const char* t = title; *t != '\0' && t < title + sizeof pdev->mode.szOverlayTitle; ++t) {
            const std::int16_t c = ReadEscSeqChar(f);
            if (c == -1) end = true;
            // The comparison stops at the end of the stored title, so a longer title in the file
            // matches by its beginning. The cast keeps bytes above 127 positive; 0xFF would
            // otherwise equal the -1 for end of file.
            if (c != static_cast<BYTE>(*t)) {
                match = false;
                break;
            }
        }
        if (end) break;
        if (!match) continue;
        if (ScanEscSeqSection(f, section) == 0) SendEscSeqData(pdev, f, pdev->job.wPageNumber);
        break;
    }
    win::_lclose(f);
    return 0;
}

}  // namespace

std::int16_t ReadEscSeqChar(HFILE file) {
    EscSeqModuleState& s = gModule.escseq;
    if (file == -1) {
        s.count = 0;
        s.pos = 0;
        return -1;
    }
    if (s.pos >= s.count) {
        const win::UINT16 n = win::_lread(file, s.buffer, kEscSeqBufferSize);
        s.pos = 0;
        // A failed read (0xFFFF) is treated like the end of the file.
        s.count = (n == 0xFFFF) ? 0 : static_cast<std::int16_t>(n);
        if (s.count == 0) return -1;
    }
    return s.buffer[s.pos++];
}

std::int16_t FindEscSeqKeyword(HFILE file, const char* word, bool rescan) {
    Matcher m{word};
    for (;;) {
        const std::int16_t c = ReadEscSeqChar(file);
        if (c == -1) return -1;
        if (m.Feed(c)) return 0;
        if (m.matched == 0 && !rescan) return 1;  // Feed leaves 0 only after a mismatch
    }
}

// Both matchers see the same characters in one pass, which confines the search to the current
// definition.
std::int16_t ScanEscSeqSection(HFILE file, const char* word) {
    Matcher section{word};
    Matcher end{kDefEnd};
    for (;;) {
        const std::int16_t c = ReadEscSeqChar(file);
        if (c == -1) return -1;
        if (section.Feed(c)) return 0;
        if (end.Feed(c)) return -1;
    }
}

std::int16_t SendEscSeqPage(PDEVICE* pdev) { return SendEscSeqSection(pdev, "PAGE"); }

std::int16_t SendEscSeqDataEnd(PDEVICE* pdev) { return SendEscSeqSection(pdev, "DATAEND"); }

std::int16_t FillEscSeqTitles(win::HWND dialog) {
    const win::HWND combo = layer::GetDlgItem(dialog, kEscSeqCombo);
    const HFILE f = OpenEscSeq();
    if (f == win::HFILE_ERROR) {
        layer::EnableWindow(combo, win::FALSE);
        return -1;
    }
    auto add = [combo](const char* text) {
        layer::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text));
    };
    add(LoadUiString(1141, 0));
    for (;;) {
        if (FindEscSeqKeyword(f, "DEFSTART", true) != 0) break;
        if (FindEscSeqKeyword(f, "TITLE", true) != 0) break;
        if (!SkipToQuote(f)) break;
        char title[kEscSeqTitleMax + 1];
        int len = 0;
        std::int16_t c;
        for (;;) {
            c = ReadEscSeqChar(f);
            if (c == -1 || c == '"') break;
            // Characters past the limit are still consumed up to the quote, so the next search
            // starts behind the title.
            if (len < kEscSeqTitleMax) title[len++] = static_cast<char>(c);
        }
        // A title cut off by the end of the file is not added.
        if (c == -1) break;
        title[len] = '\0';
        add(title);
    }
    win::_lclose(f);
    return 0;
}

void BeginOverlayMacro(PDEVICE* pdev) { SendEscapeTwo(pdev, '&', 'f', 'y', 'X', pdev->mode.wOverlayMacroId, 0); }

void EndOverlayMacro(PDEVICE* pdev) {
    // PCL joins commands with a common prefix when the inner terminators are lower case; only the
    // last one is a capital.
    static constexpr char kEndVariant[] = "\x1B&f1x1038x8X";
    static constexpr char kEndPlain[] = "\x1B&f1x10X";
    if (pdev->mode.bOverlayFlags & kOverlayVariant)
        PutBytes(pdev, kEndVariant, sizeof kEndVariant - 1);
    else
        PutBytes(pdev, kEndPlain, sizeof kEndPlain - 1);
    // Clears the record bit alone; the other overlay flags stay for later calls.
    pdev->mode.bOverlayFlags &= static_cast<BYTE>(~kOverlayRecord);
}

// Unlike EndOverlayMacro, leaves kOverlayRecord as it was.
void EndOverlayMacroRecording(PDEVICE* pdev) {
    static constexpr char kStop[] = "\x1B&f1x8X";
    PutBytes(pdev, kStop, sizeof kStop - 1);
}

// Tests the one-page limit but not kOverlayCall. With bHpgl2 set, the raster command goes first so
// that it is in force when the macro runs.
void CallOverlayMacro(PDEVICE* pdev) {
    if ((pdev->mode.bOverlayFlags & kOverlayOnePage) != 0 && pdev->mode.bOverlayPage != pdev->job.wPageNumber)
        return;
    if (pdev->page.bHpgl2 != 0) {
        static constexpr char kRasterHeight[] = "\x1B*r32767S";
        PutBytes(pdev, kRasterHeight, sizeof kRasterHeight - 1);
    }
    SendEscapeTwo(pdev, '&', 'f', 'y', 'X', pdev->mode.wOverlayMacroId, 3);
}

}  // namespace morvexa
