// A seeded mutation run over the install road of scalable typefaces: the
// generated library files (FONTINDX.FI, the attribute and character files,
// a kind-'D' typeface file of a library without index, and the .typ file the
// loader wrote) with their counts, offsets and sizes broken, driven through
// the listing, the registration with its loader, the engine stand-in that
// reads the screen library, and the printer font's build. Under the
// sanitizer build a read outside the bytes or a write past a buffer fails
// the run; here every failure must be a result code, a failed PFM build
// leaves no file, and nothing stays allocated.
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "platform/kernel/leaks.h"
#include "platform/module/registry.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/typeface_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;

// The offsets of the counts, offsets and sizes of a library source file: the
// directory count, each entry's code and offset, each segment's first word;
// the 502 segment's own directory the same way, and 5001's offsets.
void SourceSpots(const std::string& f, size_t base, std::vector<size_t>* spots) {
    if (f.size() < base + 8) return;
    spots->push_back(base + 6);
    const size_t n = r16(f, base + 6);
    for (size_t i = 0; i < n && base + 8 + 6 * i + 6 <= f.size(); ++i) {
        const size_t e = base + 8 + 6 * i;
        spots->push_back(e), spots->push_back(e + 2);
        const unsigned code = r16(f, e);
        const size_t at = base + r32(f, e + 2);
        if (at + 4 > f.size()) continue;
        spots->push_back(at), spots->push_back(at + 2);
        if (code == 502) SourceSpots(f, at, spots);
        if (code == 5001)
            for (size_t k = 0; k < r16(f, at) && at + 8 + 4 * k <= f.size(); ++k) spots->push_back(at + 4 + 4 * k);
        if (code == 5003) {
            // The five counts: two of words, two of 3-byte items padded even, c5.
            size_t c = at;
            for (int k = 0; k < 5 && c + 2 <= f.size(); ++k) {
                spots->push_back(c);
                const size_t n = r16(f, c);
                c += 2 + (k < 2 ? 2 * n : (3 * n + 1) / 2 * 2);
            }
        }
        if (code == 231) {
            // Per group: a word not used, the item count, the items.
            size_t g = at + 2;
            for (size_t k = 0; k < r16(f, at) && g + 4 <= f.size(); ++k) {
                spots->push_back(g + 2);
                g += 4 + 6 * r16(f, g + 2);
            }
        }
        if (code == 107 && at + 24 <= f.size()) spots->push_back(at + 22);  // the first vendor's record count
    }
}

// The same of a typeface file: its header directory, table, character
// directories and segment blocks with each segment's code and length.
void TypefaceSpots(const std::string& f, std::vector<size_t>* spots) {
    auto fits = [&](size_t at, size_t n) { return at <= f.size() && n <= f.size() - at; };
    for (size_t e = 2; fits(e, 8) && r16(f, e) != 0xFFFF; e += 8) spots->insert(spots->end(), {e, e + 2, e + 6});
    const size_t table = fits(10, 8) ? r32(f, 12) : 0;
    for (size_t t = table; table && fits(t, 10) && r32(f, t) != 0xFFFFFFFFul; t += 10) {
        spots->insert(spots->end(), {t, t + 4, t + 8});
        const size_t data = r32(f, t + 4);
        if (!fits(data, 6)) continue;
        spots->insert(spots->end(), {data, data + 4});
        for (size_t e = data + 6; fits(e, 8) && r16(f, e) != 0xFFFF; e += 8) spots->insert(spots->end(), {e, e + 2, e + 6});
        const size_t block = r32(f, data);
        if (!fits(block, 6)) continue;
        spots->push_back(block + 2);
        for (size_t e = block + 6; fits(e, 8) && r16(f, e) != 0xFFFF; e += 8) {
            spots->insert(spots->end(), {e, e + 2, e + 6});
            const size_t at = block + r32(f, e + 2);
            if (fits(at, 8)) spots->insert(spots->end(), {at, at + 2, at + 6});
        }
    }
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : rng_(seed) {}
    size_t pick(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }
    // One to four edits, most of them at a field of `spots`.
    std::string mutate(const std::string& seed, const std::vector<size_t>& spots) {
        static const unsigned long kNasty[] = {0, 1, 2, 5, 15, 16, 17, 0x7F, 0x80, 0xFF, 0x100, 0x3FF, 0x7FFF,
                                               0x8000, 0xFFFE, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFF0ul, 0xFFFFFFFFul};
        std::string f = seed;
        for (size_t k = 0, edits = 1 + pick(4); k < edits && !f.empty(); ++k) {
            const size_t at = pick(4) != 0 && !spots.empty() ? spots[pick(spots.size())] : pick(f.size());
            if (at >= f.size()) continue;
            // A value next to the one there, or one that breaks sizes and offsets.
            const unsigned long v = pick(3) == 0 && at + 2 <= f.size() ? r16(f, at) + pick(3) - 1 : kNasty[pick(std::size(kNasty))];
            switch (pick(4)) {
            case 0: f[at] = static_cast<char>(rng_()); break;
            case 1:
            case 2:
                if (at + 2 <= f.size()) put16(f, at, static_cast<unsigned>(v & 0xFFFF));
                break;
            case 3:
                if (at + 4 <= f.size()) put32(f, at, v);
                break;
            }
        }
        if (pick(8) == 0) f.resize(pick(f.size() + 1));
        return f;
    }

private:
    std::mt19937 rng_;
};

bool IsResultCode(INT16 code) { return code == 0 || code == -1 || code >= 99; }

class TypefaceMutationTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        for (const char* dir : {"C:\\LIB", "C:\\SCAN", "C:\\TYPE", "C:\\TD", "C:\\FONTS"}) plant(std::string(dir) + "\\KEEP", "");
        WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
        ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
        engine_ = win::LoadLibrary("PCLEO.DLL");
        ASSERT_GE(engine_, 32);
        idle_ = win::leak_snapshot();
    }
    void TearDown() override {
        win::FreeLibrary(engine_);
        InstallerTest::TearDown();
    }
    void clean() {
        for (const char* f : {"C:\\TD\\if.fnt", "C:\\TD\\if.dsc", "C:\\TYPE\\4148.typ", "C:\\TYPE\\4150.typ",
                              "C:\\TYPE\\4148.TYP", "C:\\TYPE\\4150.TYP", "C:\\FONTS\\XYZ00WNO.PFM", "C:\\FONTS\\XYZ00WNO.SFS",
                              "C:\\LIB\\libinfo.dsc", "C:\\SCAN\\libinfo.dsc", "C:\\TEMP\\libinfo.dsc"})
            DeleteDosFile(f);
    }
    // The printer font of a registered typeface: a failed build leaves no
    // PFM; a built one is a whole PFM and gets its font file.
    void build(LONG number) {
        char path[128] = "C:\\FONTS", face[70];
        WORD style = 0;
        const WORD wn = SymbolCode('W', 'N');
        if (BuildTypefacePfm(engine_, number, wn, path, face, &style, TRUE) != 1) return;
        if (BuildTypefacePfm(engine_, number, wn, path, face, &style, FALSE) != 1) {
            if (std::string(path).find(".PFM") != std::string::npos) {
                EXPECT_FALSE(file_exists(path)) << path;
            }
            return;
        }
        ++built_;
        EXPECT_GE(read_file(path).size(), 117u + 30 + 70 + 32 + 52 + 22);
        char sfs[128];
        EXPECT_EQ(BuildPcleoFile(engine_, "C:\\FONTS", wn, number, sfs, sizeof sfs), 1);
    }
    // Registered entries of the screen library through the engine, then out
    // of the screen library again with their files.
    void install(TypefaceLibraryEntry* entries, INT16 n) {
        for (INT16 i = 0; i < n && i < 2; ++i) {
            TypefaceLibraryEntry e = entries[i];
            e.name[sizeof e.name - 1] = 0;
            e.path[sizeof e.path - 1] = 0;
            if (e.second == 0) {
                // A library without index: the copy under its number is what is registered.
                const std::string copy = "C:\\TYPE\\" + std::to_string(e.number) + ".TYP";
                if (copy.size() >= sizeof e.path || CopyTypefaceFile(e.path, copy.c_str()) != 1) continue;
                std::strcpy(e.path, copy.c_str());
            }
            const INT16 code = RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0);
            EXPECT_TRUE(IsResultCode(code)) << code;
            if (code != 0 && code != 209) continue;
            ++registered_;
            if (typ_round_) {
                // The .typ the loader wrote, broken before the engine reads it.
                const std::string typ = read_file("C:\\TYPE\\4148.typ");
                std::vector<size_t> spots;
                TypefaceSpots(typ, &spots);
                plant("C:\\TYPE\\4148.typ", mutator_.mutate(typ, spots));
            }
            build(e.number);
            const INT16 removed = RemoveTypeface(&e, "C:\\TD", TRUE);
            EXPECT_TRUE(IsResultCode(removed)) << removed;
        }
    }
    HINSTANCE engine_ = 0;
    win::LeakSnapshot idle_;
    Mutator mutator_{5150};
    bool typ_round_ = false;
    int registered_ = 0, built_ = 0;
};

TEST_F(TypefaceMutationTest, BrokenLibrariesGiveResultCodesAndLeaveNothingBehind) {
    Library lib;
    lib.fifth = 5;
    const std::vector<std::pair<std::string, std::string>> files = LibraryFiles({lib});
    const std::string typ = TypefaceFile({{4148, "Corvina"}, {4150, "Alpha"}});
    std::vector<std::vector<size_t>> spots(files.size());
    spots[0] = {10};
    for (size_t e = 0; e < 2; ++e)
        for (size_t k : {0, 6, 35, 48}) spots[0].push_back(12 + 56 * e + k);
    for (size_t i = 1; i < files.size(); ++i) SourceSpots(files[i].second, 0, &spots[i]);
    std::vector<size_t> typ_spots;
    TypefaceSpots(typ, &typ_spots);

    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        clean();
        // Which file breaks: one of the index library's, the typeface file
        // of the library without index, or the .typ the loader writes.
        const size_t target = round % (files.size() + 2);
        typ_round_ = target == files.size() + 1;
        for (size_t i = 0; i < files.size(); ++i)
            plant("C:\\LIB\\" + files[i].first, i == target ? mutator_.mutate(files[i].second, spots[i]) : files[i].second);
        plant("C:\\SCAN\\ONE.TYP", target == files.size() ? mutator_.mutate(typ, typ_spots) : typ);

        const char* library = target == files.size() ? "C:\\SCAN" : "C:\\LIB";
        INT16 n = 0;
        INT16 code = target == files.size() ? ScanTypefaceFiles(library, &n, nullptr) : ReadFontIndex(library, &n, nullptr);
        EXPECT_TRUE(IsResultCode(code)) << code;
        if (code == 0 && n > 0 && n <= 250) {
            std::vector<TypefaceLibraryEntry> entries(static_cast<size_t>(n));
            code = target == files.size() ? ScanTypefaceFiles(library, &n, entries.data())
                                          : ReadFontIndex(library, &n, entries.data());
            EXPECT_TRUE(IsResultCode(code)) << code;
            if (code == 0) install(entries.data(), n);
        }
        EXPECT_EQ(win::leak_report(win::leak_diff(idle_, win::leak_snapshot())), "");
    }
    // The run reached the registration and the printer font often enough to
    // have tried the checks behind the readers.
    EXPECT_GT(registered_, 100);
    EXPECT_GT(built_, 50);
}

}  // namespace
}  // namespace kit::test
