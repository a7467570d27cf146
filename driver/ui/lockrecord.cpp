/*
 * Builds, reads and checks the administrator lock's record in buffers the caller owns, keeping no
 * state between calls. For saving, one of the Put functions fills the password area, then
 * MakeLockFileImage copies the record, sets its flags, scrambles it and appends the checksum. A
 * stored record must be unscrambled before LockRecordForm can classify it or RecordPasswordMatches
 * can compare a typed password with it. Credentials also travel as text, through a formatter and a
 * parser that refuses anything malformed.
 */
#include "driver/ui/lockrecord.h"

#include <cstring>

#include "driver/ui/sha256.h"

namespace morvexa {

namespace {

// The scrambler's start state and constants; frozen by a known-answer test.
constexpr std::uint16_t kScrambleStart = 0x6B39;
constexpr std::uint16_t kScrambleMul = 0xA3E5;
constexpr std::uint16_t kScrambleSub = 0x1D27;

// c is the scrambled byte in both directions, which lets unscrambling rebuild the same states. The
// sum wraps at 16 bits before the multiplication, and the unsigned 32-bit product keeps the
// arithmetic free of signed overflow.
constexpr std::uint16_t NextState(std::uint16_t r, std::uint8_t c) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(c + r)) * kScrambleMul -
                                       kScrambleSub) &
                                      0xFFFF);
}

// Its own inverse, so both directions use it. It relies on the record having an even number of
// bytes.
void SwapPairs(std::uint8_t* record) {
    for (int k = 0; k < kLockRecordBytes / 2; ++k) {
        const std::uint8_t t = record[2 * k];
        record[2 * k] = record[2 * k + 1];
        record[2 * k + 1] = t;
    }
}

// Stops after kLockPasswordMax characters, so no more than 35 bytes are ever hashed or copied from
// a longer text.
std::size_t PasswordLength(const char* password) {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(kLockPasswordMax) && password[n] != 0) ++n;
    return n;
}

// No password is longer, so a longer text never matches one cut short.
bool TooLong(const char* password) { return PasswordLength(password) == kLockPasswordMax && password[kLockPasswordMax] != 0; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 2 × n hex digits, then `end`.
bool ParseHex(const char*& p, std::uint8_t* out, int n, char end) {
    for (int i = 0; i < n; ++i) {
        const int hi = HexValue(p[0]);
        // The second digit is read just when the first is valid, so a text that ends early is not
        // read past its terminating zero.
        const int lo = hi < 0 ? -1 : HexValue(p[1]);
        if (lo < 0) return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        p += 2;
    }
    // With end 0 the text has to stop here, and p stays on the terminator. On failure p and out
    // may already have changed, so the caller parses into a temporary.
    if (*p != end) return false;
    if (end != 0) ++p;
    return true;
}

}  // namespace

void ScrambleLockRecord(std::uint8_t* record) {
    std::memset(record, 0, 4);
    std::uint16_t r = kScrambleStart;
    for (int i = 4; i < kLockRecordBytes; ++i) {
        // With the start state the first key byte is 6Bh: flags of 87h become ECh, which SwapPairs
        // then moves from byte 4 to byte 5.
        const auto c = static_cast<std::uint8_t>(record[i] ^ (r >> 8));
        record[i] = c;
        r = NextState(r, c);
    }
    // Comes last here and first in UnscrambleLockRecord, since the state chain runs over the bytes
    // in unswapped order.
    SwapPairs(record);
}

void UnscrambleLockRecord(std::uint8_t* record) {
    SwapPairs(record);
    std::memset(record, 0, 4);
    std::uint16_t r = kScrambleStart;
    for (int i = 4; i < kLockRecordBytes; ++i) {
        // Saved before the byte is overwritten, because the next state needs the scrambled value
        // and not the plain one.
        const std::uint8_t c = record[i];
        record[i] = static_cast<std::uint8_t>(c ^ (r >> 8));
        r = NextState(r, c);
    }
}

// Bytes count as signed: FFh adds -1 and 7Fh adds 127, and a total of -3 is returned as FFFDh. It
// covers the 48 record bytes, not the two that hold the sum in the file.
std::uint16_t LockChecksum(const std::uint8_t* scrambled) {
    std::uint16_t sum = 0;
    for (int i = 0; i < kLockRecordBytes; ++i)
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(scrambled[i]));
    return sum;
}

LockForm LockRecordForm(const std::uint8_t* record) {
    const std::uint8_t* area = record + kLockPasswordOffset;
    const int areaBytes = kLockRecordBytes - kLockPasswordOffset;
    // The form bytes 01h and 02h lie below 20h, so the first byte alone tells a typed password
    // from the other forms.
    if (area[0] >= 0x20) {
        // Zero-terminated within the area, or it is not a password.
        for (int i = 1; i < areaBytes; ++i)
            if (area[i] == 0) return LockForm::Plain;
        return LockForm::Damaged;
    }
    if (area[0] == kLockFormHashed) {
        const int cost = area[1];
        return cost >= kLockHashCostMin && cost <= kLockHashCostMax ? LockForm::Hashed : LockForm::Damaged;
    }
    if (area[0] == kLockFormDefault) return LockForm::Default;
    return LockForm::Damaged;
}

bool ParseCredentialText(const char* text, LockCredential& out) {
    if (text == nullptr || text[0] != '1' || text[1] != '$') return false;
    const char* p = text + 2;
    int cost = 0;
    int digits = 0;
    // At most three digits are taken, which keeps cost far from overflow. "014" is read as 14,
    // while a fourth digit fails the '$' test below.
    while (*p >= '0' && *p <= '9' && digits < 3) {
        cost = cost * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || *p != '$' || cost < kLockHashCostMin || cost > kLockHashCostMax) return false;
    ++p;
    // Filled first and copied at the end, so out is unchanged when the text is refused.
    LockCredential c{};
    c.cost = static_cast<std::uint8_t>(cost);
    if (!ParseHex(p, c.salt, kLockSaltBytes, '$') || !ParseHex(p, c.key, kLockKeyBytes, 0)) return false;
    out = c;
    return true;
}

void FormatCredentialText(const LockCredential& credential, char* out, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    // A two-digit cost needs 87 bytes: 5 for version, cost and separators, 32 for the salt, 1
    // separator, 48 for the key and the zero.
    char text[96];
    std::size_t n = 0;
    text[n++] = '1';
    text[n++] = '$';
    if (credential.cost >= 10) text[n++] = static_cast<char>('0' + credential.cost / 10);
    text[n++] = static_cast<char>('0' + credential.cost % 10);
    text[n++] = '$';
    for (std::uint8_t b : credential.salt) {
        text[n++] = kHex[b >> 4];
        text[n++] = kHex[b & 15];
    }
    text[n++] = '$';
    for (std::uint8_t b : credential.key) {
        text[n++] = kHex[b >> 4];
        text[n++] = kHex[b & 15];
    }
    text[n] = 0;
    if (size == 0) return;
    // A smaller buffer gets a cut but terminated text, which ParseCredentialText refuses because
    // key digits are missing. Size 0 writes nothing.
    const std::size_t take = n < size - 1 ? n : size - 1;
    std::memcpy(out, text, take);
    out[take] = 0;
}

void DeriveCredential(const char* password, const std::uint8_t (&salt)[kLockSaltBytes], int cost,
                      LockCredential& out) {
    out.cost = static_cast<std::uint8_t>(cost);
    std::memcpy(out.salt, salt, sizeof out.salt);
    // The cost is an exponent: 14 means 16384 iterations. It is not checked here, so the caller
    // must pass one that is valid as a shift count.
    Pbkdf2HmacSha256({reinterpret_cast<const std::uint8_t*>(password), PasswordLength(password)}, out.salt,
                     std::uint32_t{1} << cost, out.key);
}

bool PasswordMatches(const char* password, const LockCredential& credential) {
    if (TooLong(password)) return false;
    // Checked before deriving, as this value sets the work: the upper limit of 20 already means
    // 1048576 iterations.
    if (credential.cost < kLockHashCostMin || credential.cost > kLockHashCostMax) return false;
    LockCredential typed;
    DeriveCredential(password, credential.salt, credential.cost, typed);
    return EqualConstantTime(typed.key, credential.key);
}

bool RecordPasswordMatches(const std::uint8_t* record, const char* password, const LockCredential& fallback) {
    if (TooLong(password)) return false;
    switch (LockRecordForm(record)) {
        case LockForm::Plain: {
            // Both sides padded to the whole area, so the time does not tell
            // where they differ.
            std::uint8_t stored[kLockRecordBytes - kLockPasswordOffset] = {};
            std::uint8_t typed[kLockRecordBytes - kLockPasswordOffset] = {};
            // The whole area is compared, so bytes left after the stored password's zero would
            // prevent a match. PutPlainPassword clears the area for that reason.
            std::memcpy(stored, record + kLockPasswordOffset, sizeof stored);
            std::memcpy(typed, password, PasswordLength(password));
            return password[0] != 0 && EqualConstantTime(stored, typed);
        }
        case LockForm::Hashed: {
            LockCredential c{};
            c.cost = record[kLockPasswordOffset + 1];
            std::memcpy(c.salt, record + kLockPasswordOffset + 2, kLockSaltBytes);
            std::memcpy(c.key, record + kLockPasswordOffset + 2 + kLockSaltBytes, kLockKeyBytes);
            return PasswordMatches(password, c);
        }
        // A default record carries no salt or key, so the caller's credential decides.
        case LockForm::Default: return PasswordMatches(password, fallback);
        case LockForm::Damaged: break;
    }
    return false;
}

void PutPlainPassword(std::uint8_t* record, const char* password) {
    // At most 35 of the 43 bytes are filled afterwards, so a terminating zero is certain. An empty
    // password leaves the area all zero, which LockRecordForm calls damaged.
    std::memset(record + kLockPasswordOffset, 0, kLockRecordBytes - kLockPasswordOffset);
    std::memcpy(record + kLockPasswordOffset, password, PasswordLength(password));
}

void PutHashedPassword(std::uint8_t* record, const LockCredential& credential) {
    std::uint8_t* area = record + kLockPasswordOffset;
    // The form, cost, salt and key take 42 of the 43 bytes; the clearing makes the last one zero.
    std::memset(area, 0, kLockRecordBytes - kLockPasswordOffset);
    area[0] = kLockFormHashed;
    area[1] = credential.cost;
    std::memcpy(area + 2, credential.salt, kLockSaltBytes);
    std::memcpy(area + 2 + kLockSaltBytes, credential.key, kLockKeyBytes);
}

void PutDefaultPassword(std::uint8_t* record, std::uint8_t padding) {
    std::memset(record + kLockPasswordOffset, 0, kLockRecordBytes - kLockPasswordOffset);
    record[kLockPasswordOffset] = kLockFormDefault;
    // LockRecordForm ignores this byte, so it can take any value without changing what the record
    // means.
    record[kLockRecordBytes - 1] = padding;
}

std::uint16_t MakeLockFileImage(const std::uint8_t* record, std::uint8_t flags, std::uint8_t (&out)[kLockFileBytes]) {
    std::memcpy(out, record, kLockRecordBytes);
    // Changed in the copy, so the caller's record keeps its own flags byte and stays unscrambled:
    // flags of C7h are stored as 87h.
    out[4] = static_cast<std::uint8_t>(flags & ~kLockAuthorised);
    ScrambleLockRecord(out);
    const std::uint16_t sum = LockChecksum(out);
    // Low byte first, and after scrambling, because the sum is taken over the bytes as they are
    // stored.
    out[48] = static_cast<std::uint8_t>(sum & 0xFF);
    out[49] = static_cast<std::uint8_t>(sum >> 8);
    return sum;
}

void MakeNoLockFileImage(std::uint8_t (&out)[kLockFileBytes]) {
    LockRecord record = {};
    // The padding is the last byte scrambled, so it alters one stored byte and each value gives a
    // different sum. At most one of them can give 0, so the second try succeeds if the first does
    // not.
    for (int padding = 0; padding < 256; ++padding) {
        PutDefaultPassword(record, static_cast<std::uint8_t>(padding));
        if (MakeLockFileImage(record, 0, out) != 0) return;
    }
}

}  // namespace morvexa
