// The administrator lock's record and file, as bytes: the 48-byte record, its
// scrambler, the 50-byte file with its checksum, and the forms the password
// area takes. Nothing here touches the layer, so the build's own tool writes
// the distribution disks' "no lock" file with the same code the driver saves
// with.
//
// Record (after unscrambling): bytes 0..3 zero, byte 4 the lock flags, bytes
// 5..47 the password area in one of three forms:
//   plain    byte 5 a typed character (20h or above), the password zero-
//            terminated within the area; files written by earlier versions.
//            Loaded and compared, written back hashed at the next save.
//   hashed   byte 5 = 01h, byte 6 the cost e (2^e iterations), bytes 7..22 a
//            random salt, bytes 23..46 the first 24 bytes of
//            PBKDF2-HMAC-SHA256(password, salt, 2^e), byte 47 zero.
//   default  byte 5 = 02h: the password is the default credential (no lock);
//            all zero but byte 47, a padding counter that keeps the file's
//            checksum away from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvexa {

// The lock file in the system directory.
inline constexpr const char kLockFileNameForTrees[] = "vkcolor.dat";

inline constexpr int kLockRecordBytes = 48;
inline constexpr int kLockFileBytes = 50;
inline constexpr int kLockPasswordOffset = 5;
inline constexpr int kLockPasswordMax = 35;  // characters a user may type

inline constexpr std::uint8_t kLockActive = 0x80;
inline constexpr std::uint8_t kLockAuthorised = 0x40;
inline constexpr std::uint8_t kLockOneCopy = 0x01;
inline constexpr std::uint8_t kLockNoPosters = 0x02;
inline constexpr std::uint8_t kLockMonoOnly = 0x04;
inline constexpr std::uint8_t kLockDefaultFlags = 0x87;  // no valid file: everything restricted

inline constexpr std::uint8_t kLockFormHashed = 0x01;
inline constexpr std::uint8_t kLockFormDefault = 0x02;

inline constexpr int kLockHashCost = 14;  // written
inline constexpr int kLockHashCostMin = 10;
inline constexpr int kLockHashCostMax = 20;
inline constexpr int kLockSaltBytes = 16;
inline constexpr int kLockKeyBytes = 24;

using LockRecord = std::uint8_t[kLockRecordBytes];

// A password as the lock keeps it: cost, salt and derived key.
struct LockCredential {
    std::uint8_t cost;
    std::uint8_t salt[kLockSaltBytes];
    std::uint8_t key[kLockKeyBytes];
};

// In place, bytes 0..3 become zero. Changing the scrambler's constants makes
// every stored lock file a damaged one, which locks everything.
void ScrambleLockRecord(std::uint8_t* record);
void UnscrambleLockRecord(std::uint8_t* record);

// The 48 scrambled bytes summed as signed bytes into 16 bits.
std::uint16_t LockChecksum(const std::uint8_t* scrambled);

enum class LockForm { Plain, Hashed, Default, Damaged };
// The form of a plain (unscrambled) record; a hashed record outside the
// accepted costs, or an unknown form byte, is damaged.
LockForm LockRecordForm(const std::uint8_t* record);

// "1$<cost>$<salt hex>$<key hex>" and back (false for anything else).
bool ParseCredentialText(const char* text, LockCredential& out);
// out: at least 96 bytes.
void FormatCredentialText(const LockCredential& credential, char* out, std::size_t size);

// The password's bytes as typed (cp1252), at most kLockPasswordMax of them.
void DeriveCredential(const char* password, const std::uint8_t (&salt)[kLockSaltBytes], int cost,
                      LockCredential& out);
// Compares over the whole derived key.
bool PasswordMatches(const char* password, const LockCredential& credential);

// What a plain record's password area holds, read into a credential
// (hashed form) or compared (plain and default forms against `fallback`).
bool RecordPasswordMatches(const std::uint8_t* record, const char* password, const LockCredential& fallback);

// The password area of the three forms. The flags byte is left as it is.
void PutPlainPassword(std::uint8_t* record, const char* password);
void PutHashedPassword(std::uint8_t* record, const LockCredential& credential);
void PutDefaultPassword(std::uint8_t* record, std::uint8_t padding);

// The 50-byte file of a record that is already in its stored form (hashed or
// default): byte 4 := flags without the authorised bit, scrambled, checksum
// appended. Returns the checksum (0: that file would load as damaged; the
// caller changes the salt or padding and tries again).
std::uint16_t MakeLockFileImage(const std::uint8_t* record, std::uint8_t flags, std::uint8_t (&out)[kLockFileBytes]);

// The "no lock" file an installation starts with.
void MakeNoLockFileImage(std::uint8_t (&out)[kLockFileBytes]);

}  // namespace morvexa
