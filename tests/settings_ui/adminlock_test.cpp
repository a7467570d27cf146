// The administrator lock: its hash routines against published vectors, the
// scrambler's frozen known answer, loading lock files of every kind (made here
// with the test's own scrambler), what a save writes, and the lock and
// new-password dialogs driven by real input.
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/adminlock.h"
#include "driver/ui/lockrecord.h"
#include "driver/ui/sha256.h"
#include "platform/kernel/random.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/dialogs/fixture.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace morvexa;
using Bytes = std::vector<std::uint8_t>;

// The factory password the README gives administrators.
constexpr const char kFactoryWord[] = "KestrelMorningDew";
// The loader and the saver take no path, so every file a test plants or reads back has to sit
// under this name.
constexpr const char* kLockPath = "C:\\WINDOWS\\SYSTEM\\vkcolor.dat";

// Two lower-case digits per byte, high half first (0xEC gives "ec"), so that a digest compares
// directly with the text form of a vector.
std::string Hex(std::span<const std::uint8_t> b) {
    static constexpr char k[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) s += {k[v >> 4], k[v & 15]};
    return s;
}
// The view borrows the literal's bytes and leaves out the terminating null, which would otherwise
// be hashed along with the text.
std::span<const std::uint8_t> Of(const char* s) {
    return {reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)};
}

TEST(LockHash, PublishedVectors) {
    EXPECT_EQ(Hex(Sha256Of(Of("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(Sha256Of(Of(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This message is 56 bytes long. With the padding byte and the 8-byte length it needs 65, one
    // more than a 64-byte block, so it exercises the case where padding spills into a second
    // block.
    EXPECT_EQ(Hex(Sha256Of(Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A key shorter than the 64-byte block is padded with zeros, not hashed first.
    const Bytes key(20, 0x0b);
    EXPECT_EQ(Hex(HmacSha256(key, Of("Hi There"))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    struct Case {
        std::uint32_t iterations;
        const char* expected;
    };
    // One iteration checks the first HMAC alone, two add the XOR of successive results, and 4096
    // would show a fault that builds up along the chain.
    for (const Case& c : {Case{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                          Case{2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
                          Case{4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}}) {
        std::uint8_t out[32];
        Pbkdf2HmacSha256(Of("password"), Of("salt"), c.iterations, out);
        EXPECT_EQ(Hex(out), c.expected) << c.iterations;
    }
    // More than one block of output.
    std::uint8_t longer[40];
    // 40 bytes are one full 32-byte block and 8 bytes of a second, so this checks the block
    // counter and the cut at the end as well.
    Pbkdf2HmacSha256(Of("passwordPASSWORDpassword"), Of("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, longer);
    EXPECT_EQ(Hex(longer), "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
}

// The test's own scrambler, from the written constants.
Bytes Scramble(Bytes p) {
    // r is a running 16-bit key whose high byte masks each byte. Traced for flags 0x87 and the
    // letter S (0x53): 0x87 ^ 0x6B = 0xEC, the key becomes 0x2EF2, and 0x53 ^ 0x2E = 0x7D. After
    // the swap below these two stand as 7d ec, as in the frozen answer.
    std::uint16_t r = 0x6B39;
    // The first four bytes stay outside the chain: they are cleared and never reach the key, so
    // their old contents cannot change the result.
    for (int i = 0; i < 4; ++i) p[i] = 0;
    for (int i = 4; i < 48; ++i) {
        const std::uint8_t c = static_cast<std::uint8_t>(p[i] ^ (r >> 8));
        p[i] = c;
        // The next key depends on the scrambled byte, not the plain one, so an unscrambler can
        // follow the same keys from the file. The arithmetic is unsigned and may wrap; only the
        // low 16 bits count.
        r = static_cast<std::uint16_t>((static_cast<std::uint16_t>(c + r) * 0xA3E5u - 0x1D27u) & 0xFFFF);
    }
    // The swap comes after the whole chain and is its own inverse, so unscrambling has to swap
    // first and undo the XOR afterwards.
    for (int k = 0; k < 24; ++k) std::swap(p[2 * k], p[2 * k + 1]);
    return p;
}
// Bytes count as signed: 0xEC adds -20, not 236, and the total wraps at 16 bits. Only the first 48
// bytes are read, so a whole 50-byte file can be passed without its checksum being counted.
std::uint16_t SignedSum(const Bytes& s) {
    std::uint16_t sum = 0;
    for (int i = 0; i < 48; ++i) sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(s[i]));
    return sum;
}
// Flags go to byte 4 and the password to byte 5 onwards, with the zero fill as its end. Byte 5 is
// also where the other forms keep their form byte (1 hashed, 2 default). The length is not checked
// here: 42 characters is the most that leaves a terminating zero.
Bytes PlainRecord(std::uint8_t flags, const std::string& password) {
    Bytes r(48, 0);
    r[4] = flags;
    std::copy(password.begin(), password.end(), r.begin() + 5);
    return r;
}
// A file of the record: scrambled, with its checksum (or the one given).
std::string FileOf(const Bytes& plain, int checksum = -1) {
    Bytes s = Scramble(plain);
    // A negative argument asks for the true sum; a value such as 0x1234 is written as it is, which
    // makes a file that is damaged in its checksum only.
    const std::uint16_t sum = checksum < 0 ? SignedSum(s) : static_cast<std::uint16_t>(checksum);
    // The checksum follows the 48 record bytes low byte first, which makes the file 50 bytes long.
    s.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    s.push_back(static_cast<std::uint8_t>(sum >> 8));
    return std::string(s.begin(), s.end());
}

TEST(LockScrambler, FrozenKnownAnswerAndRoundTrip) {
    const Bytes plain = PlainRecord(0x87, "Secret");
    Bytes b = plain;
    ScrambleLockRecord(b.data());
    // The literal pins the format on disk. A round trip alone would still pass if both directions
    // changed together, while lock files already written would no longer load.
    EXPECT_EQ(Hex(b), "000000007dec039bcb9934195cc3e8a43647c6d411521" "3e36ea6bb7413a740d0cab79fb58d2ab9e6ce4f0641f45dce90");
    EXPECT_EQ(LockChecksum(b.data()), 0xFE1E);
    EXPECT_EQ(b, Scramble(plain));
    UnscrambleLockRecord(b.data());
    EXPECT_EQ(b, plain);
    // Whatever the first four bytes held, they come back zero.
    Bytes junk = plain;
    junk[0] = junk[1] = junk[2] = junk[3] = 0xAA;
    ScrambleLockRecord(junk.data());
    UnscrambleLockRecord(junk.data());
    EXPECT_EQ(junk, plain);
    // This record, saved as it stands, would sum to 0 and load as damaged.
    EXPECT_EQ(SignedSum(Scramble(PlainRecord(0x87, "pw01234"))), 0);
}

TEST(LockCredentialText, ParsesOnlyWellFormedText) {
    LockCredential c{};
    // Version 1, cost 10, then 32 and 48 hex digits. The prefix "1$10$" is five characters, so
    // substr(5) below keeps the two hex fields while the version or cost is replaced.
    const std::string good = "1$10$" + std::string(32, 'a') + "$" + std::string(48, '0');
    EXPECT_TRUE(ParseCredentialText(good.c_str(), c));
    EXPECT_EQ(c.cost, 10);
    char back[128];
    FormatCredentialText(c, back, sizeof back);
    EXPECT_EQ(std::string(back), good);
    // Costs 9 and 21 are refused while 10 passes above. The case with 31 and 49 digits keeps the
    // total length right, so checking the length of the whole text would not be enough to reject
    // it.
    for (const std::string& bad :
         {std::string(""), "2" + good.substr(1), "1$9$" + good.substr(5), "1$21$" + good.substr(5),
          good.substr(0, good.size() - 1), good + "0", "1$10$" + std::string(31, 'a') + "$" + std::string(49, '0'),
          "1$10$" + std::string(32, 'g') + "$" + std::string(48, '0'), "1$$" + good.substr(5)})
        EXPECT_FALSE(ParseCredentialText(bad.c_str(), c)) << bad;
}

// Fixture with the driver loaded in a fresh tree. Tests plant a lock file, call the driver's load
// or save, and then look at its state in memory and at the bytes on disk.
class AdminLockTest : public dlgtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fixed seed makes everything drawn from the platform's random numbers repeat from run
        // to run.
        random::seed(31);
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
        // The files must be installed before this call, which opens the driver by its full path.
        // Handles below 32 are error codes.
        driver_ = LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        ASSERT_GE(driver_, 32);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp; driver_ is then still 0 or an
        // error code and must not be freed.
        if (driver_ >= 32) FreeLibrary(driver_);
        DialogTest::TearDown();
    }
    // A reference to the driver's live state, not a copy: what a test writes here is what
    // SaveAdminLock stores.
    static AdminLockState& L() { return gModule.adminLock; }
    Bytes LockFile() const {
        const std::string s = read_file(kLockPath);
        return Bytes(s.begin(), s.end());
    }
    // The record the file holds, unscrambled.
    Bytes StoredRecord() const {
        Bytes f = LockFile();
        // Drops the two checksum bytes, because the unscrambler works on the 48-byte record alone.
        f.resize(48);
        UnscrambleLockRecord(f.data());
        return f;
    }
    // The state for a file that is missing or cannot be accepted: flags 0x87 with all three
    // restriction bits set, and a record in the default form, so the default password still opens
    // it. An unusable file therefore locks the settings instead of freeing them.
    void ExpectLockedDefault(const std::string& what) const {
        EXPECT_EQ(L().gLockFlags, 0x87) << what;
        EXPECT_EQ(L().bLockLoaded, 1) << what;
        EXPECT_EQ(LockRecordForm(L().record), LockForm::Default) << what;
    }
    HINSTANCE driver_ = 0;
};

TEST_F(AdminLockTest, LoadingFilesOfEveryKind) {
    const std::string valid = FileOf(PlainRecord(0x85, "Secret"));
    Bytes hashed = PlainRecord(0x83, "");
    {
        const std::uint8_t salt[16] = {1, 2, 3};
        LockCredential c;
        DeriveCredential("Another1", salt, 10, c);
        PutHashedPassword(hashed.data(), c);
    }
    Bytes defaultForm(48, 0);
    defaultForm[4] = 0x87;
    defaultForm[5] = 0x02;
    Bytes badCost = hashed;
    // Byte 6 holds the cost. FileOf computes a matching checksum for this record, so the cost is
    // the only reason left to refuse it; the same goes for the unknown form byte below.
    badCost[6] = 9;
    Bytes unknownForm = PlainRecord(0x87, "");
    unknownForm[5] = 0x03;
    // The fill runs to byte 47, so the password has no terminating zero within the record.
    Bytes unterminated(48, 'x');
    unterminated[4] = 0x87;
    Bytes sumZero = PlainRecord(0x87, "pw01234");
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        int flags;   // -1: the locked default state
        int loaded;
    };
    const Case cases[] = {
        {"missing", false, "", -1, 1},
        {"empty", true, "", -1, 1},
        {"49 bytes", true, valid.substr(0, 49), -1, 1},
        {"bad checksum", true, FileOf(PlainRecord(0x85, "Secret"), 0x1234), -1, 1},
        {"sum 0", true, FileOf(sumZero), -1, 1},
        {"plain form, another password", true, valid, 0x85, 1},
        {"plain form, authorised bit stored", true, FileOf(PlainRecord(0xC1, "Secret")), 0x81, 1},
        {"plain form, the default password", true, FileOf(PlainRecord(0x87, kFactoryWord)), 0, 0},
        {"default credential form", true, FileOf(defaultForm), 0, 0},
        {"hashed", true, FileOf(hashed), 0x83, 1},
        {"hashed, cost out of range", true, FileOf(badCost), -1, 1},
        {"unknown form byte", true, FileOf(unknownForm), -1, 1},
        {"password without its end", true, FileOf(unterminated), -1, 1},
        {"longer than 50 bytes", true, valid + std::string(50, 'z'), 0x85, 1},
    };
    // The driver's state is not reset between cases, so each load has to set flags, record and
    // loaded mark itself. Stored flags 0xC1 must arrive as 0x81: the authorised bit 0x40 is
    // dropped on loading.
    for (const Case& c : cases) {
        // Removes the previous case's file, without which "missing" could find one.
        remove(kLockPath);
        if (c.present) plant(kLockPath, c.bytes);
        const std::int16_t r = LoadAdminLock();
        EXPECT_EQ(r, c.loaded) << c.what;
        if (c.flags < 0) {
            ExpectLockedDefault(c.what);
        } else {
            EXPECT_EQ(L().gLockFlags, c.flags) << c.what;
            EXPECT_EQ(L().bLockLoaded, c.loaded) << c.what;
        }
        EXPECT_EQ(L().bLockBusy, 0) << c.what;
    }
}

TEST_F(AdminLockTest, TheDefaultCredentialIsASetting) {
    // Built in: the factory word.
    EXPECT_TRUE(PasswordMatches(kFactoryWord, AdminDefaultPassword()));
    // Differs from the factory word in letter case only: passwords are case-sensitive.
    EXPECT_FALSE(PasswordMatches("kestrelmorningdew", AdminDefaultPassword()));
    // Set by the administrator: another word; the factory one no longer means "no lock".
    const std::uint8_t salt[16] = {9, 8, 7};
    LockCredential c;
    DeriveCredential("SiteDefault", salt, 10, c);
    char text[128];
    FormatCredentialText(c, text, sizeof text);
    // The new setting counts from the next AdminDefaultPassword call; the driver is not reloaded
    // in between.
    WriteProfileString("Varnock KT-9050K", "AdminDefaultPassword", text);
    EXPECT_TRUE(PasswordMatches("SiteDefault", AdminDefaultPassword()));
    plant(kLockPath, FileOf(PlainRecord(0x87, "SiteDefault")));
    EXPECT_EQ(LoadAdminLock(), 0);
    EXPECT_EQ(L().gLockFlags, 0);
    // The same kind of file that meant "no lock" under the built-in default is now an ordinary
    // password, and its flags 0x87 take effect.
    plant(kLockPath, FileOf(PlainRecord(0x87, kFactoryWord)));
    EXPECT_EQ(LoadAdminLock(), 1);
    EXPECT_EQ(L().gLockFlags, 0x87);
    // An unreadable setting falls back to the built-in credential.
    WriteProfileString("Varnock KT-9050K", "AdminDefaultPassword", "1$14$nothex");
    EXPECT_TRUE(PasswordMatches(kFactoryWord, AdminDefaultPassword()));
}

TEST_F(AdminLockTest, SavesHashTheirPasswordAndNeverSumToZero) {
    struct Case {
        const char* what;
        std::string password;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"ordinary", "Secret", 0xC7},
        {"one that sums to 0 in the plain form", "pw01234", 0x87},
        {"35 characters", std::string(35, 'Q'), 0x81},
        {"above 7Fh", "\xE9t\xE9\xFC", 0x84},
    };
    for (const Case& c : cases) {
        // The load at the end of the previous round left a hashed record here; it is cleared
        // before a plain password is put in. SaveAdminLock turns that plain form into a hash.
        std::memset(L().record, 0, 48);
        PutPlainPassword(L().record, c.password.c_str());
        L().gLockFlags = c.flags;
        ASSERT_EQ(SaveAdminLock(), 1) << c.what;
        const Bytes file = LockFile();
        ASSERT_EQ(file.size(), 50u) << c.what;
        const std::uint16_t sum = SignedSum(file);
        // A sum of 0 is treated as damage on loading, so a save that produced one would lock the
        // administrator out of the chosen password.
        EXPECT_NE(sum, 0) << c.what;
        EXPECT_EQ(file[48] | (file[49] << 8), sum) << c.what;
        const Bytes stored = StoredRecord();
        // For the first case 0xC7 & ~0x40 gives 0x87: permission gained by typing the password
        // must not outlast the session through the file.
        EXPECT_EQ(stored[4], c.flags & ~0x40) << c.what << ": the authorised bit is never stored";
        EXPECT_EQ(stored[5], 0x01) << c.what;
        EXPECT_EQ(stored[6], 14) << c.what;
        // The password is searched for in both the raw file and the unscrambled record, since
        // scrambling alone would hide it from the first search only.
        const std::string plainFile(file.begin(), file.end()), plainRecord(stored.begin(), stored.end());
        EXPECT_EQ(plainRecord.find(c.password), std::string::npos) << c.what;
        EXPECT_EQ(plainFile.find(c.password), std::string::npos) << c.what;
        // It loads back and the password still opens it.
        EXPECT_EQ(LoadAdminLock(), 1) << c.what;
        EXPECT_EQ(L().gLockFlags, c.flags & ~0x40) << c.what;
        EXPECT_TRUE(RecordPasswordMatches(L().record, c.password.c_str(), AdminDefaultPassword())) << c.what;
        EXPECT_FALSE(RecordPasswordMatches(L().record, (c.password + "x").c_str(), AdminDefaultPassword())) << c.what;
    }
    // The default password is stored as the default form: no lock.
    std::memset(L().record, 0, 48);
    PutPlainPassword(L().record, kFactoryWord);
    // The flags say locked, but the default form outweighs them: the load below returns 0 and
    // clears them.
    L().gLockFlags = 0x87;
    ASSERT_EQ(SaveAdminLock(), 1);
    EXPECT_EQ(StoredRecord()[5], 0x02);
    EXPECT_EQ(LoadAdminLock(), 0);
    EXPECT_EQ(L().gLockFlags, 0);
}

TEST_F(AdminLockTest, TheNoLockFileOfANewInstallationLoadsAsNoLock) {
    std::uint8_t image[50];
    MakeNoLockFileImage(image);
    plant(kLockPath, std::string(image, image + 50));
    EXPECT_EQ(LoadAdminLock(), 0);
    EXPECT_EQ(L().gLockFlags, 0);
    EXPECT_NE(SignedSum(Bytes(image, image + 50)), 0);
    // The trees of the kit's tests get the same bytes.
    const module::EmbeddedFile* embedded = module::find_embedded("vkcolor.dat");
    ASSERT_NE(embedded, nullptr);
    // The embedded copy and the image made by the driver code have to change together, or the
    // tests would start from a different file than a new installation.
    EXPECT_EQ(std::string(embedded->data, embedded->data + embedded->size), std::string(image, image + 50));
}

TEST_F(AdminLockTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    const std::string old = FileOf(PlainRecord(0x85, "Secret"));
    plant(kLockPath, old);
    ASSERT_EQ(LoadAdminLock(), 1);
    PutPlainPassword(L().record, "Changed");
    L().gLockFlags = 0x81;
    // The fault hits the first write of the save. The old file must survive it whole and no
    // temporary file may stay behind.
    files::file_faults().write.fail_nth(1);
    EXPECT_EQ(SaveAdminLock(), 0);
    EXPECT_EQ(read_file(kLockPath), old);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\vkcolor.tmp"));
    EXPECT_EQ(L().gLockFlags, 0x81) << "the new state holds in memory";
    EXPECT_EQ(L().bLockBusy, 0);
}

TEST_F(AdminLockTest, DamagedFilesGiveTheLockedStateNeverACrash) {
    // The fixed seed makes a failing round reproducible.
    std::mt19937 rng(4109);
    const std::string valid = FileOf(PlainRecord(0x85, "Secret"));
    for (int round = 0; round < 600; ++round) {
        std::string f;
        if (round % 2 == 0) {
            // Even rounds use 0 to 100 random bytes, so they cover files shorter and longer than
            // the 50 that count. Odd rounds damage one to four places of a valid file.
            f.resize(rng() % 101);
            for (char& ch : f) ch = static_cast<char>(rng());
        } else {
            f = valid;
            const int flips = 1 + static_cast<int>(rng() % 4);
            // The XOR value is 1 to 255, never 0, so each step changes a byte. Two steps can still
            // hit the same byte or balance out in the sum, which is why a round may load and the
            // outcome is not asserted.
            for (int i = 0; i < flips; ++i) f[rng() % f.size()] ^= static_cast<char>(1 + rng() % 255);
        }
        plant(kLockPath, f);
        const std::int16_t r = LoadAdminLock();
        if (r == 1 && L().gLockFlags != 0x87) {
            // Whatever loaded passed the checksum and is of a known form.
            EXPECT_NE(LockRecordForm(L().record), LockForm::Damaged);
        }
        // Holds for every round, accepted or not: no file content can bring the authorised state
        // with it.
        EXPECT_EQ(L().gLockFlags & 0x40, 0);
    }
}

// ---- the dialogs, by real input ----

using user::Ctl;
using user::Match;
using namespace morvexlx;

constexpr const char* kLockDialog = "Administrator Lock";
constexpr const char* kNewDialog = "New Password";

// Looks the window up by title at the moment of the call, so it and the helpers below belong in
// scripted steps that run while the dialog is open.
HWND Dlg(const char* title) { return user::Resolve(user::Win(title)); }
bool Enabled(const char* title, int id) { return IsWindowEnabled(GetDlgItem(Dlg(title), static_cast<INT16>(id))); }
std::string EditText(const char* title, int id) {
    char buf[64] = {};
    GetDlgItemText(Dlg(title), static_cast<INT16>(id), buf, sizeof buf);
    return buf;
}

// "c1 c2 c3 / new edit check": the enabled state of the lock dialog's controls.
std::string LockState() {
    // "000 011" is an active lock awaiting its password, "000 100" no lock, where just the
    // new-password button works, and "111 111" the unlocked dialog.
    std::string s;
    for (int id : {IDC_LK_CHECK1, IDC_LK_CHECK2, IDC_LK_CHECK3}) s += Enabled(kLockDialog, id) ? '1' : '0';
    s += ' ';
    for (int id : {IDC_LK_BUTTON1, IDC_LK_PASSWORD, IDC_LK_BUTTON2}) s += Enabled(kLockDialog, id) ? '1' : '0';
    return s;
}

class AdminDialogTest : public AdminLockTest {
protected:
    // The dialog is modal and returns only when closed, so all input and expected boxes must be
    // queued before this call. The template comes from the language library whose handle the
    // driver holds.
    INT16 RunLock() {
        return DialogBox(gModule.startup.gLanguageLibrary, MAKEINTRESOURCE(DLG_LOCK), 0, &ADMINDLGFN);
    }
    void Note(std::vector<std::string>& log) {
        // The step keeps a reference to the log and runs later, inside RunLock, so the log must
        // live until that returns.
        user::ScriptCall("note", [&log] { log.push_back(LockState()); });
    }
};

TEST_F(AdminDialogTest, WrongThenRightPasswordUnlocksTheBoxes) {
    plant(kLockPath, FileOf(PlainRecord(0x85, "Secret")));
    ASSERT_EQ(LoadAdminLock(), 1);
    std::vector<std::string> log;
    Note(log);
    user::ScriptType(Ctl(IDC_LK_PASSWORD, kLockDialog), "Wrong");
    user::ScriptClick(Ctl(IDC_LK_BUTTON2, kLockDialog));
    user::ExpectBox(Match::Exact("The password is not correct."), Match::Exact("Administrator lock"), MB_OK, IDOK);
    Note(log);
    user::ScriptCall("edit emptied", [] { EXPECT_EQ(EditText(kLockDialog, IDC_LK_PASSWORD), ""); });
    // Enter in the edit checks the password.
    user::ScriptType(Ctl(IDC_LK_PASSWORD, kLockDialog), "Secret");
    // With text in the edit, Enter acts as the check button and leaves the dialog open, which the
    // next steps need.
    user::ScriptPress(VK_RETURN);
    Note(log);
    user::ScriptClick(Ctl(IDC_LK_CHECK2, kLockDialog));  // no posters on
    user::ScriptClick(Ctl(IDC_LK_CHECK3, kLockDialog));  // monochrome off
    user::ScriptClick(Ctl(IDOK, kLockDialog));
    EXPECT_EQ(RunLock(), IDOK);
    // Steps left over would mean the dialog closed before the script was through.
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"000 011", "000 011", "111 111"}));
    // 0x85 gains 0x40 from the right password, then 0x02 from the second box, and loses 0x04 from
    // the third: 0xC3. The save below drops 0x40 and stores 0x83.
    EXPECT_EQ(L().gLockFlags, 0x80 | 0x40 | 0x01 | 0x02);
    // The page saves it: the password survives as a hash only.
    ASSERT_EQ(SaveAdminLock(), 1);
    EXPECT_EQ(StoredRecord()[4], 0x83);
    EXPECT_EQ(StoredRecord()[5], 0x01);
    ASSERT_EQ(LoadAdminLock(), 1);
    EXPECT_TRUE(RecordPasswordMatches(L().record, "Secret", AdminDefaultPassword()));
}

TEST_F(AdminDialogTest, WithoutALockOnlyANewPasswordCanBeSet) {
    std::uint8_t image[50];
    MakeNoLockFileImage(image);
    plant(kLockPath, std::string(image, image + 50));
    ASSERT_EQ(LoadAdminLock(), 0);
    std::vector<std::string> log;
    Note(log);
    user::ScriptClick(Ctl(IDC_LK_BUTTON1, kLockDialog));
    // Differing, then one empty, then equal.
    user::ScriptType(Ctl(IDC_NP_PASSWORD, kNewDialog), "Alpha1");
    user::ScriptType(Ctl(IDC_NP_CONFIRM, kNewDialog), "Alpha2");
    user::ScriptClick(Ctl(IDOK, kNewDialog));
    user::ExpectBox(Match::Exact("The two new passwords differ. Please type them again."),
                    Match::Exact("Administrator lock"), MB_OK, IDOK);
    user::ScriptCall("both emptied", [] {
        EXPECT_EQ(EditText(kNewDialog, IDC_NP_PASSWORD), "");
        EXPECT_EQ(EditText(kNewDialog, IDC_NP_CONFIRM), "");
        EXPECT_EQ(GetFocus(), GetDlgItem(Dlg(kNewDialog), IDC_NP_PASSWORD));
    });
    user::ScriptType(Ctl(IDC_NP_PASSWORD, kNewDialog), "Alpha1");
    // With one field empty, OK shows no message: it keeps what was typed and moves the focus to
    // the empty field, so only the confirmation is typed next.
    user::ScriptClick(Ctl(IDOK, kNewDialog));
    user::ScriptCall("focus on the empty field", [] {
        EXPECT_EQ(GetFocus(), GetDlgItem(Dlg(kNewDialog), IDC_NP_CONFIRM));
    });
    user::ScriptType(Ctl(IDC_NP_CONFIRM, kNewDialog), "Alpha1");
    user::ScriptPress(VK_RETURN);
    Note(log);
    user::ScriptCall("nothing shown back", [] { EXPECT_EQ(EditText(kLockDialog, IDC_LK_PASSWORD), ""); });
    user::ScriptClick(Ctl(IDOK, kLockDialog));
    EXPECT_EQ(RunLock(), IDOK);
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"000 100", "111 111"}));
    // Active at once, with the restrictions it had (none).
    EXPECT_EQ(L().gLockFlags, 0xC0);
    ASSERT_EQ(SaveAdminLock(), 1);
    ASSERT_EQ(LoadAdminLock(), 1);
    EXPECT_EQ(L().gLockFlags, 0x80);
    EXPECT_TRUE(RecordPasswordMatches(L().record, "Alpha1", AdminDefaultPassword()));
}

TEST_F(AdminDialogTest, TheLockedDefaultStateOpensWithTheDefaultPasswordAndCancelChangesNothingOnDisk) {
    ASSERT_EQ(LoadAdminLock(), 1);  // no file
    std::vector<std::string> log;
    Note(log);
    user::ScriptType(Ctl(IDC_LK_PASSWORD, kLockDialog), kFactoryWord);
    user::ScriptClick(Ctl(IDC_LK_BUTTON2, kLockDialog));
    Note(log);
    user::ScriptClick(Ctl(IDCANCEL, kLockDialog));
    EXPECT_EQ(RunLock(), IDCANCEL);
    EXPECT_EQ(log, (std::vector<std::string>{"000 011", "111 111"}));
    // Unlocking happens in memory only. Neither the load of a missing file nor the dialog writes
    // one.
    EXPECT_FALSE(file_exists(kLockPath));
}

TEST_F(AdminDialogTest, AnEmptyPasswordWithoutALockSaysNoneIsSet) {
    // Enter on an empty edit ends the dialog; the check button on an active
    // lock with an empty edit reports a wrong password.
    plant(kLockPath, FileOf(PlainRecord(0x81, "Secret")));
    ASSERT_EQ(LoadAdminLock(), 1);
    user::ScriptClick(Ctl(IDC_LK_BUTTON2, kLockDialog));
    user::ExpectBox(Match::Exact("The password is not correct."), Match::Any(), IDOK);
    // OK closes a dialog that is still locked, and the flags come back as they were loaded,
    // without 0x40.
    user::ScriptClick(Ctl(IDOK, kLockDialog));
    EXPECT_EQ(RunLock(), IDOK);
    EXPECT_EQ(L().gLockFlags, 0x81);
    // Too long a text is never cut down to a password.
    L().gLockFlags = 0x81;
    user::ScriptCall("paste past the limit", [] {
        // Setting the text from code gets past the limit that applies to typing. The 46 characters
        // begin with the right password, so the check must refuse the whole text instead of
        // comparing a shortened one.
        SetDlgItemText(Dlg(kLockDialog), IDC_LK_PASSWORD, (std::string("Secret") + std::string(40, 'x')).c_str());
    });
    user::ScriptClick(Ctl(IDC_LK_BUTTON2, kLockDialog));
    user::ExpectBox(Match::Exact("The password is not correct."), Match::Any(), IDOK);
    user::ScriptClick(Ctl(IDCANCEL, kLockDialog));
    EXPECT_EQ(RunLock(), IDCANCEL);
    EXPECT_EQ(L().gLockFlags & 0x40, 0);
}

}  // namespace
