// LZ expansion: files made by the real compressor and by hand read back
// byte-exact through every road (reads of several block sizes, copies, seeks),
// bad streams give error codes, and LZEXPAND.DLL hands the functions out by name.
#include "platform/lzexpand/lzexpand.h"

#include "platform/kernel/kernel.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/szdd.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace win;
using kit::test::szdd_compress;
using kit::test::szdd_literal;
using kit::test::szdd_literals;
using kit::test::szdd_match;
using kit::test::szdd_stream;
using kit::test::SzddHeader;
using kit::test::SzddItem;

// Makes SZDD streams with a compressor or item by item, plants them as files and checks what the
// LZ functions return against the known plain bytes. The Lz fixture opens a planted file through
// LZOpenFile, and read_all drains a handle in fixed blocks, turning a failure into text so that
// one comparison covers both outcomes. An open yields either a decoder handle or a plain file
// handle, and several tests check which one comes back. Random data comes from fixed seeds, so a
// failing run can be repeated.
std::string text_bytes(std::size_t n) {
    static const char* words[] = {"printer ", "font ", "cartridge ", "page ", "\r\n", "KT-9050K ", "soft ", "00 "};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < n) s += words[rng() % 8];
    // Whole words are added until the target is met or passed, so the overshoot is cut off here.
    // With the fixed seed a shorter text is a prefix of a longer one.
    s.resize(n);
    return s;
}

std::string random_bytes(std::size_t n, unsigned seed = 11) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

class Lz : public kit::test::WindowsTest {
protected:
    // Plants bytes and opens them through LZOpenFile.
    HFILE open(const std::string& bytes, const char* name = "C:\\DATA.BI_") {
        plant(name, bytes);
        OFSTRUCT of{};
        // The result is passed on unchecked: it may be a negative LZERROR code, which the failure
        // tests compare, and a valid handle is the caller's to close.
        return LZOpenFile(name, &of, OF_READ);
    }
    // Reads from the current position until LZRead returns 0. On a negative result the bytes
    // gathered so far are dropped and the word "error" with the code is returned, which the
    // damaged-stream test looks for.
    std::string read_all(HFILE h, INT16 block) {
        std::string out;
        std::vector<char> buf(static_cast<std::size_t>(block));
        for (;;) {
            const INT16 n = face16::LZRead(h, buf.data(), block);
            if (n < 0) return "error " + std::to_string(n);
            if (n == 0) return out;
            out.append(buf.data(), static_cast<std::size_t>(n));
        }
    }
};

struct Fixture {
    std::string name;
    std::string plain;
    std::string packed;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> f;
    // 4095 to 4097 sit on either side of the 4096-byte ring, so the decoder is seen just before,
    // at and just after its wrap.
    for (std::size_t n : {16u, 17u, 4095u, 4096u, 4097u}) {
        const std::string p = text_bytes(n);
        f.push_back({"mscompress " + std::to_string(n), p, szdd_compress(p)});
    }
    f.push_back({"mscompress 1 MB text", text_bytes(1 << 20), ""});
    f.back().packed = szdd_compress(f.back().plain);
    f.push_back({"mscompress 1 MB random", random_bytes(1 << 20), ""});
    f.back().packed = szdd_compress(f.back().plain);
    // SZDD puts one flag byte before each group of up to eight items, so 0 to 15 literals cover no
    // group, a partial one, a full one and a second one begun.
    for (std::size_t n = 0; n < 16; ++n) {
        const std::string p = random_bytes(n, static_cast<unsigned>(n));
        f.push_back({"hand " + std::to_string(n), p, szdd_stream(szdd_literals(p))});
    }
    return f;
}

TEST_F(Lz, TheCompressorsCheckpointStreamIsTheKnownOne) {
    const std::string packed = szdd_compress("hello hello hello hello\n");
    // The explicit length is needed because the bytes contain NULs, at which construction from a
    // plain C string would stop.
    const std::string want("SZDD\x88\xF0\x27\x33\x41\x00\x18\x00\x00\x00\xBF" "hello \xF0\xFDo\x01\x0A", 26);
    EXPECT_EQ(packed, want);
    const HFILE h = open(packed);
    ASSERT_TRUE(lz::is_lz_handle(h));
    EXPECT_EQ(read_all(h, 4096), "hello hello hello hello\n");
    LZClose(h);
}

TEST_F(Lz, EveryFixtureExpandsByteExactThroughReadsCopiesAndSeeks) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.packed.empty());
        for (INT16 block : {INT16(1), INT16(7), INT16(4096)}) {
            if (block == 1 && f.plain.size() > 100000) continue;  // covered by the smaller ones
            const HFILE h = open(f.packed);
            ASSERT_GE(h, 0);
            EXPECT_TRUE(lz::is_lz_handle(h));
            EXPECT_EQ(read_all(h, block), f.plain) << "block " << block;
            LZClose(h);
        }
        // LZCopy from an LZ handle and from the plain handle of the same file.
        for (bool through_init : {true, false}) {
            plant("C:\\DATA.BI_", f.packed);
            HFILE src = _lopen("C:\\DATA.BI_", READ);
            // Without LZInit, LZCopy gets an ordinary file handle and must still expand the data,
            // so both passes expect the expanded size.
            if (through_init) src = LZInit(src);
            const HFILE dst = _lcreat("C:\\OUT.BIN", 0);
            EXPECT_EQ(LZCopy(src, dst), static_cast<LONG>(f.plain.size()));
            _lclose(dst);
            LZClose(src);
            EXPECT_EQ(read_file("C:\\OUT.BIN"), f.plain);
        }
        // Seeks back and forth: each read lands where the seek said.
        const HFILE h = open(f.packed);
        std::mt19937 rng(3);
        const LONG len = static_cast<LONG>(f.plain.size());
        EXPECT_EQ(LZSeek(h, 0, 2), len);
        for (int i = 0; i < 12; ++i) {
            // An empty fixture has only position 0 and would cause a remainder by zero. Otherwise
            // the offset is below len, so at least one byte is left to read.
            const LONG at = len == 0 ? 0 : static_cast<LONG>(rng() % static_cast<unsigned>(len));
            ASSERT_EQ(LZSeek(h, at, 0), at);
            char buf[40];
            const INT16 n = face16::LZRead(h, buf, sizeof buf);
            // substr stops at the end of the text, which gives the expected short count: five
            // bytes from the end, want holds 5 bytes and not 40.
            const std::string want = f.plain.substr(static_cast<std::size_t>(at), sizeof buf);
            ASSERT_EQ(n, static_cast<INT16>(want.size()));
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), want) << "at " << at;
            EXPECT_EQ(LZSeek(h, 0, 1), at + n);
        }
        LZClose(h);
    }
}

TEST_F(Lz, MatchesReachIntoTheBlankRingAndOverlapTheirOwnOutput) {
    // Ring position 4,080 is where output begins: a match there right behind
    // one literal repeats it; positions below hold the initial blanks.
    const std::vector<SzddItem> items = {szdd_match(0, 5),      szdd_literal('a'), szdd_match(4085, 10),
                                         szdd_literal('b'),     szdd_match(4095, 18), szdd_match(4090, 3),
                                         szdd_literals("xyz")[0], szdd_match(100, 18)};
    const std::string want = kit::test::szdd_expand_items(items);
    // Output fills the ring from 4080: five blanks take 4080 to 4084, the literal 'a' goes to
    // 4085, and the match at 4085 copies it ten times up to 4095, reading bytes it has just
    // written. That makes 5 + 11 = 16 characters. The 'b' then lands at 0, and the match at 4095
    // reads across the wrap.
    EXPECT_EQ(want.substr(0, 16), "     aaaaaaaaaaa");
    const HFILE h = open(szdd_stream(items));
    // One-byte reads stop in the middle of a match, so the rest of it must carry over to the next
    // call; the large read below takes everything at once.
    EXPECT_EQ(read_all(h, 1), want);
    LZClose(h);
    const HFILE h2 = open(szdd_stream(items));
    EXPECT_EQ(read_all(h2, 4096), want);
    LZClose(h2);
}

TEST_F(Lz, BytesPastTheStatedLengthAreIgnored) {
    SzddHeader header;
    // The header promises three bytes while six literals follow, so the stated length sets the end
    // for reads and seeks alike.
    header.length = 3;
    const HFILE h = open(szdd_stream(szdd_literals("abcdef"), header));
    EXPECT_EQ(read_all(h, 100), "abc");
    EXPECT_EQ(LZSeek(h, 4, 0), LZERROR_BADVALUE);
    EXPECT_EQ(LZSeek(h, 0, 1), 3);  // the position stayed
    LZClose(h);
}

TEST_F(Lz, PlainFilesReadUnchangedFromTheStart) {
    // None of these is a complete LZ file: one is empty, one is shorter than the signature, one
    // ends after nine of the 14 header bytes, and one is ordinary text. LZInit must hand the same
    // handle back for each.
    for (const std::string& bytes : {std::string(), std::string("SZD"), std::string("SZDD\x88\xF0\x27\x33\x41", 9),
                                     std::string("plain text that is longer than a header")}) {
        plant("C:\\PLAIN.TXT", bytes);
        const HFILE f = _lopen("C:\\PLAIN.TXT", READ);
        EXPECT_EQ(LZInit(f), f);
        // LZInit has to look at the start of the file to tell what it is, so it must return to 0
        // or the caller would lose those bytes.
        EXPECT_EQ(_llseek(f, 0, 1), 0);
        EXPECT_EQ(read_all(f, 7), bytes);
        // Holds for the empty file too: a plain handle may be moved past the end, which an LZ
        // handle refuses.
        EXPECT_EQ(LZSeek(f, 2, 0), 2);
        LZClose(f);
        EXPECT_TRUE(new_resources().empty()) << new_resources();
    }
}

TEST_F(Lz, SeekingBackAfterAPartialReadRestartsTheDecoder) {
    const std::string plain = text_bytes(9000);
    const HFILE h = open(szdd_compress(plain));
    char buf[5000];
    ASSERT_EQ(face16::LZRead(h, buf, 4999), 4999);
    EXPECT_EQ(LZSeek(h, -4000, 1), 999);
    ASSERT_EQ(face16::LZRead(h, buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), plain.substr(999, 10));
    EXPECT_EQ(LZSeek(h, -5, 2), 8995);
    // The seek went to 9000 - 5 = 8995, so a request for 100 bytes gets the 5 that are left.
    ASSERT_EQ(face16::LZRead(h, buf, 100), 5);
    EXPECT_EQ(std::string(buf, 5), plain.substr(8995));
    EXPECT_EQ(LZSeek(h, 1, 2), LZERROR_BADVALUE);
    EXPECT_EQ(LZSeek(h, -1, 0), LZERROR_BADVALUE);
    EXPECT_EQ(LZSeek(h, 0, 3), LZERROR_BADVALUE);
    // The last read ended at 9000, and the three refused seeks, past the end, before the start and
    // with an unknown origin, left the position there.
    EXPECT_EQ(LZSeek(h, 0, 1), 9000);
    LZClose(h);
}

TEST_F(Lz, BadStreamsGiveErrorCodes) {
    const std::string good = szdd_compress(text_bytes(3000));
    // Cut anywhere past the header: the read that meets the end fails, and so does every later one.
    for (std::size_t cut = 14; cut < good.size(); cut += 37) {
        const HFILE h = open(good.substr(0, cut));
        ASSERT_TRUE(lz::is_lz_handle(h));
        EXPECT_EQ(read_all(h, 512).substr(0, 5), "error") << cut;
        char c;
        EXPECT_EQ(face16::LZRead(h, &c, 1), LZERROR_READ);
        LZClose(h);
    }
    SzddHeader longer;
    longer.length = 100;
    const HFILE h = open(szdd_stream(szdd_literals("abc"), longer));
    char buf[200];
    // Three bytes could be expanded, yet the call must report the error and not a short count.
    EXPECT_EQ(face16::LZRead(h, buf, 200), LZERROR_READ);
    LZClose(h);

    // Another method letter: LZERROR_UNKNOWNALG and the handle stays the caller's.
    SzddHeader other;
    other.method = 'B';
    plant("C:\\B.BI_", szdd_stream(szdd_literals("abc"), other));
    const HFILE f = _lopen("C:\\B.BI_", READ);
    EXPECT_EQ(LZInit(f), LZERROR_UNKNOWNALG);
    // This close can succeed only if LZInit left the file open when it failed.
    EXPECT_EQ(_lclose(f), 0);
    OFSTRUCT of{};
    EXPECT_EQ(LZOpenFile("C:\\B.BI_", &of, OF_READ), LZERROR_UNKNOWNALG);
    EXPECT_TRUE(new_resources().empty()) << new_resources();  // LZOpenFile closed it
}

TEST_F(Lz, MutatedStreamsNeverReadOutsideTheCallersBuffer) {
    const std::string seed = szdd_compress(text_bytes(2000) + random_bytes(500));
    std::mt19937 rng(9050);
    for (int round = 0; round < 300; ++round) {
        std::string s = seed;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 3) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s.resize(at); break;
                default: s.insert(at, random_bytes(rng() % 20, static_cast<unsigned>(rng()))); break;
            }
            // Truncating at 0 empties the string, and the next edit takes a remainder by its size.
            if (s.empty()) s = "S";
        }
        // Every tenth round keeps only an intact signature and method byte; what follows, length
        // field included, is random.
        if (round % 10 == 0) s = "SZDD\x88\xF0\x27\x33\x41" + random_bytes(rng() % 400, static_cast<unsigned>(round));
        plant("C:\\M.BI_", s);
        OFSTRUCT of{};
        const HFILE h = LZOpenFile("C:\\M.BI_", &of, OF_READ);
        if (h < 0) continue;
        for (int k = 0; k < 8; ++k) {
            const INT16 want = static_cast<INT16>(1 + rng() % 700);
            std::vector<char> exact(static_cast<std::size_t>(want));  // the sanitizers see a write past it
            if (face16::LZRead(h, exact.data(), want) <= 0) break;
            // The result is ignored because the offset, up to 2999, may lie past the stated
            // length.
            if (k == 4) LZSeek(h, static_cast<LONG>(rng() % 3000), 0);
        }
        LZClose(h);
    }
}

TEST_F(Lz, HandlesAreLimitedAndNeverFileHandles) {
    const std::string packed = szdd_stream(szdd_literals("x"));
    std::vector<HFILE> open_ones;
    for (int i = 0; i < 16; ++i) {
        const HFILE h = open(packed);
        // LZ handles are numbered from 400, so sixteen of them take 400 to 415, and the one more
        // open below must fail.
        EXPECT_EQ(h, 400 + i);
        open_ones.push_back(h);
    }
    OFSTRUCT of{};
    EXPECT_EQ(LZOpenFile("C:\\DATA.BI_", &of, OF_READ), LZERROR_GLOBALLOC);
    for (HFILE h : open_ones) LZClose(h);
    EXPECT_TRUE(new_resources().empty()) << new_resources();

    // However many plain files are open, none gets an LZ number.
    files::file_faults().max_open = 430;
    plant("C:\\P.TXT", "p");
    std::vector<HFILE> plain;
    // 425 open files are enough for numbers given out in order to run into 400 to 415 unless those
    // are skipped.
    for (int i = 0; i < 425; ++i) {
        const HFILE f = _lopen("C:\\P.TXT", READ | OF_SHARE_DENY_NONE);
        ASSERT_GE(f, 0);
        EXPECT_FALSE(files::is_lz_number(f)) << f;
        plain.push_back(f);
    }
    EXPECT_EQ(_llseek(405, 0, 1), -1);  // an LZ number is no file handle
    for (HFILE f : plain) _lclose(f);
}

TEST_F(Lz, AllocationAndLockFailuresGiveTheirCodes) {
    const std::string packed = szdd_stream(szdd_literals("abc"));
    memory_faults().global_alloc.fail_nth(1);
    EXPECT_EQ(open(packed), LZERROR_GLOBALLOC);
    memory_faults().global_lock.fail_nth(1);
    EXPECT_EQ(open(packed), LZERROR_GLOBLOCK);
    // Covers both failed opens above: neither the file nor any memory may stay behind when
    // LZOpenFile gives an error.
    EXPECT_TRUE(new_resources().empty()) << new_resources();
    plant("C:\\DATA.BI_", packed);
    const HFILE src = _lopen("C:\\DATA.BI_", READ);
    const HFILE dst = _lcreat("C:\\OUT.BIN", 0);
    memory_faults().global_alloc.fail_nth(1);
    EXPECT_EQ(LZCopy(src, dst), LZERROR_GLOBALLOC);
    _lclose(src);
    _lclose(dst);
}

TEST_F(Lz, OpenStylesAndCopyErrors) {
    plant("C:\\DATA.BI_", szdd_stream(szdd_literals("abcdef")));
    OFSTRUCT of{};
    EXPECT_EQ(LZOpenFile("C:\\MISSING.BIN", &of, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(of.nErrCode, 2);
    // Write, exist and create styles are OpenFile's own.
    const HFILE w = LZOpenFile("C:\\DATA.BI_", &of, OF_READWRITE);
    EXPECT_FALSE(lz::is_lz_handle(w));
    EXPECT_GE(w, 0);
    _lclose(w);
    EXPECT_GE(LZOpenFile("C:\\DATA.BI_", &of, OF_EXIST), 0);
    EXPECT_STREQ(of.szPathName, "C:\\DATA.BI_");

    const HFILE h = LZOpenFile("C:\\DATA.BI_", &of, OF_READ);
    // 399 lies just under the LZ range and is not an open file. The next line shows that an LZ
    // handle is refused as output as well.
    EXPECT_EQ(LZCopy(h, 399), LZERROR_BADOUTHANDLE);
    EXPECT_EQ(LZCopy(h, h), LZERROR_BADOUTHANDLE);
    const HFILE dst = _lcreat("C:\\OUT.BIN", 0);
    // 415 is in the LZ range but no such handle is open, so the error names the source.
    EXPECT_EQ(LZCopy(415, dst), LZERROR_BADINHANDLE);
    files::file_faults().write.fail_nth(1);
    EXPECT_EQ(LZCopy(h, dst), LZERROR_WRITE);
    char c;
    EXPECT_EQ(face16::LZRead(414, &c, 1), LZERROR_BADINHANDLE);
    EXPECT_EQ(face32::LZRead(h, &c, -1), LZERROR_BADVALUE);
    _lclose(dst);
    LZClose(h);
}

TEST_F(Lz, ExpandFileGivesTheWholeFileCompressedOrNot) {
    const std::string plain = text_bytes(5000);
    plant("C:\\A.TX_", szdd_compress(plain));
    plant("C:\\B.TXT", plain);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(lz::expand_file("C:\\A.TX_", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    // The vector still holds the first result, so equality also shows that the call replaces its
    // contents and does not append.
    ASSERT_TRUE(lz::expand_file("C:\\B.TXT", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    plant("C:\\C.TX_", szdd_compress(plain).substr(0, 300));
    EXPECT_FALSE(lz::expand_file("C:\\C.TX_", bytes));
    EXPECT_FALSE(lz::expand_file("C:\\NONE.TXT", bytes));
    EXPECT_TRUE(new_resources().empty()) << new_resources();
}

TEST_F(Lz, TheLibraryOfAFreshTreeHandsTheFunctionsOutByName) {
    ASSERT_TRUE(module::install_system_files());
    const HINSTANCE lib = LoadLibrary("lzexpand.dll");
    ASSERT_GE(lib, 32);
    // The way the font installer looks them up: plain names, cast to its own types.
    auto open_file = reinterpret_cast<LZOpenFileProc>(GetProcAddress(lib, "LZOpenFile"));
    auto init = reinterpret_cast<LZInitProc>(GetProcAddress(lib, "LZInit"));
    auto read = reinterpret_cast<LZReadProc>(GetProcAddress(lib, "LZRead"));
    auto seek = reinterpret_cast<LZSeekProc>(GetProcAddress(lib, "LZSeek"));
    auto close = reinterpret_cast<LZCloseProc>(GetProcAddress(lib, "LZClose"));
    // The compiler cannot check the casts above, and a missing export gives null, so the pointers
    // are tested before the first call.
    ASSERT_TRUE(open_file && init && read && seek && close);
    EXPECT_NE(GetProcAddress(lib, "lzcopy"), nullptr);
    EXPECT_NE(module::get_proc<LZReadProc>(lib, "LZRead", lzexpand_sig::LZRead), nullptr);

    plant("C:\\T.PC_", szdd_compress("a title and more bytes behind it"));
    OFSTRUCT of{};
    const HFILE f = open_file("C:\\T.PC_", &of, OF_READ);
    ASSERT_TRUE(lz::is_lz_handle(f));
    EXPECT_EQ(seek(f, 2, 0), 2);
    char buf[5] = {};
    EXPECT_EQ(read(f, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "title");
    close(f);
    FreeLibrary(lib);

    module::remove_export("LZEXPAND", "LZSeek");
    const HINSTANCE again = LoadLibrary("LZEXPAND.DLL");
    // With the export removed before this second load, the lookup must give null for that one name
    // while LZRead still resolves.
    EXPECT_EQ(GetProcAddress(again, "LZSeek"), nullptr);
    EXPECT_NE(GetProcAddress(again, "LZRead"), nullptr);
    FreeLibrary(again);
}

}  // namespace
