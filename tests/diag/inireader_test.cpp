// VKDIAG's INI text reader: the compact block of a file, the section lookup
// that answers the header line, section ends, the key lookup, field splitter
// and line counter; and a seeded mutation loop over the loader and the
// device-identification parser.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/diag/fixture.h"
#include "utils/diag/inireader.h"

namespace diagtest {
namespace {

using vkdiag::IniReader;
using vkdiag::IniText;

// These tests plant bytes at one path, load them through a reader, and compare either the whole
// compact block or the answers of the lookups over it. Lookups that take no reader are static and
// work from a line pointer alone, so they rely on the line ends and section ends the loader has
// written.
class IniReaderTest : public DiagTest {
protected:
    // Each call overwrites the same file, so the reader has to load before the next plant. The
    // reader keeps the block as its current one and must outlive the pointer; null means that the
    // load failed.
    const IniText* Load(IniReader& r, const std::string& bytes) {
        plant("C:\\T.INI", bytes);
        return r.LoadIniFile("C:\\T.INI");
    }
    // The range is copied whole because the block is full of zeros: a C string would stop at the
    // first line and hide the rest.
    static std::string Bytes(const IniText* t) { return std::string(t->begin(), t->end()); }
};

TEST_F(IniReaderTest, CompactBlocks) {
    using namespace std::string_literals;
    // Each kept line ends in one zero, a section header after other lines is preceded by one more,
    // and the block closes with two further zeros and 1Ah. So "a = b" becomes a=b, its line end,
    // the two closing zeros and 1Ah. Spaces go except inside quotes, and a comment line leaves no
    // empty line behind. The s suffix keeps the zeros inside the literals.
    const struct {
        std::string file, block;
    } cases[] = {
        {"", "\0\0\x1A"s},
        {"a = b\r\n", "a=b\0\0\0\x1A"s},
        {"a = b", "a=b\0\0\0\x1A"s},  // no final line end
        {"[s]\r\nk = \"x y\" ; note\r\n\r\n[t]\r\n", "[s]\0k=\"x y\"\0\0[t]\0\0\0\x1A"s},
        {"; only a comment\r\n", "\0\0\x1A"s},
        {"k=\"a;b\"\n", "k=\"a\0\0\0\x1A"s},  // a comment starts inside quotes too
        {"a\n;c\nb\n", "a\0b\0\0\0\x1A"s},
        {"x\0y\n"s, "x\0y\0\0\0\x1A"s},  // a NUL byte stays a line end
    };
    for (const auto& c : cases) {
        IniReader r;
        const IniText* t = Load(r, c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Bytes(t), c.block) << c.file;
    }
    IniReader r;
    // A missing file gives null, unlike an empty one, which still gives the three closing bytes.
    EXPECT_EQ(r.LoadIniFile("C:\\MISSING.INI"), nullptr);
}

TEST_F(IniReaderTest, SectionsAndLines) {
    IniReader r;
    const IniText* t = Load(r, "[Empty]\r\n[Devices]\r\nA=B,C\r\nD=E\r\n[Next]\r\nx=1\r\n");
    EXPECT_EQ(r.Current(), t);
    // With null for the text the search runs over the reader's current block. The header comes
    // back as the file spells it, though the name asked for differs in case.
    const char* empty = r.FindIniSection(nullptr, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "[Empty]");
    // The next header follows at once, yet the walk ends here instead of running on into
    // [Devices].
    EXPECT_EQ(IniReader::NextIniLine(empty), nullptr);
    const char* dev = r.FindIniSection(t, "DEVICES");
    ASSERT_NE(dev, nullptr);
    // The count includes the line it starts from: [Devices], A=B,C and D=E make 3, and starting
    // one line later makes 2.
    EXPECT_EQ(IniReader::CountIniLines(dev), 3);
    EXPECT_EQ(IniReader::CountIniLines(IniReader::NextIniLine(dev)), 2);
    // A name that is only the beginning of a header does not match.
    EXPECT_EQ(r.FindIniSection(t, "Device"), nullptr);
    EXPECT_EQ(r.FindIniSection(t, "Missing"), nullptr);
    char v[32];
    EXPECT_TRUE(r.GetSectionKeyValue(t, "Devices", "a", v, sizeof v));
    EXPECT_STREQ(v, "B,C");
    EXPECT_TRUE(r.GetSectionKeyValue(t, "Next", "X", v, sizeof v));
    EXPECT_STREQ(v, "1");
    // The buffer still holds "1" from the call before, so the empty string shows that a failed
    // lookup clears it.
    EXPECT_FALSE(r.GetSectionKeyValue(t, "Next", "y", v, sizeof v));
    EXPECT_STREQ(v, "");
    r.FreeIniText();
    EXPECT_EQ(r.Current(), nullptr);
}

TEST_F(IniReaderTest, KeyValuesAndFields) {
    IniReader r;
    const IniText* t = Load(r, "[s]\nq=\"quoted\"\nlist=\"a,b\",c\nkey=\n");
    char v[32];
    // Quotes around the whole value are dropped, while in the next lookup, where they enclose only
    // a part, the value comes back as it stands.
    EXPECT_TRUE(r.GetSectionKeyValue(t, "s", "q", v, sizeof v));
    EXPECT_STREQ(v, "quoted");
    EXPECT_TRUE(r.GetSectionKeyValue(t, "s", "list", v, sizeof v));
    EXPECT_STREQ(v, "\"a,b\",c");
    // A key with nothing after its '=' counts as found; only the return value tells it from a key
    // that is absent.
    EXPECT_TRUE(r.GetSectionKeyValue(t, "s", "key", v, sizeof v));
    EXPECT_STREQ(v, "");
    // Field 0 is the name before '=', and the fields after it count from 1, split at commas
    // outside quotes. Without an '=' there is no field 0, but the count still starts at 1, so
    // field 2 of "a,b" is b. A trailing comma makes an empty field that exists; a number past the
    // last field fails.
    const struct {
        const char* line;
        int n;
        bool ok;
        const char* field;
    } cases[] = {
        {"name=MORVEXA,LPT1:", 0, true, "name"}, {"name=MORVEXA,LPT1:", 1, true, "MORVEXA"},
        {"name=MORVEXA,LPT1:", 2, true, "LPT1:"}, {"name=MORVEXA,LPT1:", 3, false, ""},
        {"a,b", 0, false, ""},                    {"a,b", 1, true, "a"},
        {"a,b", 2, true, "b"},                    {"k=\"x,y\",z", 1, true, "x,y"},
        {"k=\"x,y\",z", 2, true, "z"},            {"k=a,", 2, true, ""},
    };
    for (const auto& c : cases) {
        // The old content proves that a failing call empties the buffer too.
        char f[32] = "junk";
        EXPECT_EQ(IniReader::GetIniField(c.line, c.n, f, sizeof f), c.ok) << c.line << " " << c.n;
        EXPECT_STREQ(f, c.field) << c.line << " " << c.n;
    }
    // Four bytes hold three characters and the closing zero; a field cut to fit is still a
    // success.
    char small[4];
    EXPECT_TRUE(IniReader::GetIniField("k=abcdefgh", 1, small, sizeof small));
    EXPECT_STREQ(small, "abc");
}

TEST_F(IniReaderTest, LargeAndHostileFiles) {
    // Over 64 KB: read whole, not cut at 65,536 bytes.
    std::string big = "[windows]\r\n";
    while (big.size() < 70000) big += "key=value of some length\r\n";
    big += "[Devices]\r\nlast=ONE,LPT1:\r\n";
    IniReader r;
    const IniText* t = Load(r, big);
    const char* dev = r.FindIniSection(t, "Devices");
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(IniReader::NextIniLine(dev), "last=ONE,LPT1:");
    // Thousands of sections, an unclosed quote, no final line end.
    std::string many;
    // The line end stands before each header, so the last header is closed only by the text
    // appended next. Looking for s4999 has to pass all the other sections.
    for (int i = 0; i < 5000; ++i) many += "\n[s" + std::to_string(i) + "]";
    many += "\nk=\"open quote and more";
    IniReader r2;
    const IniText* t2 = Load(r2, many);
    ASSERT_NE(r2.FindIniSection(t2, "s4999"), nullptr);
    EXPECT_EQ(t2->back(), '\x1A');
}

TEST_F(IniReaderTest, SeededMutations) {
    const std::string base = "[windows]\r\ndevice=A,B,C\r\n[Devices]\r\nX Y=\"q;r\",LPT1:\r\n;c\r\n\r\n";
    // The fixed seed makes a failing round repeat. The raw numbers are reduced with %, since the
    // standard distributions may differ between libraries.
    std::mt19937 rng(9050);
    for (int round = 0; round < 300; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which lets an insertion append; erasing and
            // overwriting have no byte there and skip it.
            const std::size_t at = rng() % (s.size() + 1);
            switch (rng() % 3) {
                case 0: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
                case 1: if (at < s.size()) s.erase(at, 1); break;
                // The ten characters and the literal's own closing zero make the 11 choices, so a
                // zero byte comes up twice as often as the others.
                default: if (at < s.size()) s[at] = "[]=,;\"\r\n\0 "[rng() % 11]; break;
            }
        }
        IniReader r;
        const IniText* t = Load(r, s);
        ASSERT_NE(t, nullptr);
        // Three bytes is the block of an empty file, the smallest there is.
        ASSERT_GE(t->size(), 3u);
        EXPECT_EQ(t->back(), '\x1A');
        for (const char* name : {"windows", "Devices", "x"})
            if (const char* h = r.FindIniSection(t, name)) {
                char f[16];
                // The results are ignored: what counts is that the walk ends and stays within the
                // block, whatever the edits did to the lines.
                for (const char* l = h; l; l = IniReader::NextIniLine(l)) IniReader::GetIniField(l, 1, f, sizeof f);
                IniReader::CountIniLines(h);
            }
        // The same bytes as a device-identification reply.
        std::vector<win::BYTE> reply(s.begin(), s.end());
        reply.resize(std::min<std::size_t>(reply.size(), 256));
        const auto id = vkdiag::ParseDeviceId(reply.data(), static_cast<int>(reply.size()));
        // An invalid reply starts with "illegal Data!" and a line end, 15 characters whose CR and
        // LF would fail the check. Skipping them needs a text at least that long; it is, because
        // eight edits cannot empty the base string and so the short "No Data!" never arises.
        for (char c : id.text.substr(id.valid ? 0 : 15)) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    }
}

}  // namespace
}  // namespace diagtest
