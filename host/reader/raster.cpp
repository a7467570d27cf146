// PCL raster methods 0, 1, 2, 3, 5 and 9, decoded as the printer reads them:
// rows start as their seed (or zero), replacements past the row width are
// dropped and counted, and data that ends inside a command is an error.
#include "host/reader/raster.h"

#include <algorithm>
#include <cstdio>

namespace reader {

namespace {

// The list is a local static, built on first call, so registrars that run during static
// initialisation, in whatever order the object files are initialised, find it ready to push into.
std::vector<RasterMethod>& registry() {
    static std::vector<RasterMethod> list;
    return list;
}

// Writes into the row, counting what falls beyond its width.
struct RowWriter {
    // The span's size is the row width. pos keeps counting past it, which is how produced records
    // the length the data asked for: six puts into a row of four store four bytes and leave
    // dropped at 2 and produced at 6.
    std::span<std::uint8_t> row;
    RowNotes& notes;
    std::size_t pos = 0;

    void put(std::uint8_t b) {
        if (pos < row.size())
            row[pos] = b;
        else
            ++notes.dropped;
        ++pos;
        notes.produced = std::max(notes.produced, pos);
    }
    // Moves over bytes without writing them, so they keep what the seed put there. Neither
    // produced nor dropped changes until the next put.
    void skip(std::size_t n) {
        pos += n;
        if (pos > row.size()) pos = std::max(row.size(), pos);
    }
};

// Returns false so that a caller can record the error and give up in one return statement. The
// command is where the broken command began, the offset where its data ran out.
bool row_fail(RowNotes& n, std::size_t offset, std::size_t command, std::string message) {
    n.failed = true;
    n.error.offset = offset;
    n.error.command_offset = command;
    n.error.message = std::move(message);
    return false;
}

// Keeps the first place each code occurs in a row, so a row full of no-ops yields one finding and
// not hundreds.
void note_once(RowNotes& n, std::size_t offset, const char* code, const char* text) {
    for (const auto& f : n.findings)
        if (f.code == code) return;
    n.findings.push_back({offset, code, text});
}

// An offset or count field at its maximum is followed by extension bytes:
// each is added, and 255 means another follows.
bool read_extension(ByteSpan d, std::size_t& i, std::size_t command, std::size_t& value, RowNotes& n) {
    // value comes in holding the field's maximum and the bytes add to it: an offset of 31 followed
    // by 255 and 10 becomes 296, with max_extension at least 2. A following 0 is still needed to
    // say exactly 31. On success i stands on the byte after the extension.
    for (std::size_t count = 1;; ++count) {
        if (i >= d.size()) return row_fail(n, d.size(), command, "extension byte cut by the end of the row data");
        std::uint8_t b = d[i++];
        value += b;
        n.max_extension = std::max(n.max_extension, count);
        if (b != 255) return true;
    }
}

}  // namespace

void decode_unencoded(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes) {
    // Whatever the row held is cleared first, so data shorter than the row leaves zeros at its
    // end.
    std::fill(row.begin(), row.end(), 0);
    RowWriter w{row, notes};
    for (std::uint8_t b : data) w.put(b);
}

void decode_run_length(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes) {
    std::fill(row.begin(), row.end(), 0);
    RowWriter w{row, notes};
    // Checked before the first pair is written, so an odd length leaves the whole row zero.
    if (data.size() % 2) {
        row_fail(notes, data.size() - 1, data.size() - 1, "run-length pair cut by the end of the row data");
        return;
    }
    // Each pair is a repeat count less one, then the byte: 0 writes it once and 255 writes it 256
    // times. k is an int, so the loop ends even at 255.
    for (std::size_t i = 0; i < data.size(); i += 2)
        for (int k = 0; k <= data[i]; ++k) w.put(data[i + 1]);
}

void decode_packbits(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes) {
    std::fill(row.begin(), row.end(), 0);
    RowWriter w{row, notes};
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t cmd = i;
        // Read as signed: 00h to 7Fh start a literal, 81h to FFh a run, and 80h stands alone.
        int c = std::int8_t(data[i++]);
        if (c == -128) {
            note_once(notes, cmd, "packbits-noop", "PackBits control byte 80h (no-op)");
            continue;
        }
        if (c >= 0) {
            std::size_t n = std::size_t(c) + 1;
            if (n == 128) note_once(notes, cmd, "packbits-128", "PackBits literal of 128 bytes");
            // i never exceeds the size here, so the subtraction cannot wrap. A literal that is cut
            // short is refused whole, before any of its bytes reach the row.
            if (n > data.size() - i) {
                row_fail(notes, data.size(), cmd,
                         "PackBits literal of " + std::to_string(n) + " bytes cut by the end of the row data");
                return;
            }
            for (std::size_t k = 0; k < n; ++k) w.put(data[i + k]);
            i += n;
        } else {
            // FFh is -1 and gives a run of 2, 81h is -127 and gives 128.
            std::size_t n = std::size_t(1 - c);
            if (n < 4) note_once(notes, cmd, "packbits-short-run", "PackBits run of 2 or 3 bytes");
            if (n == 128) note_once(notes, cmd, "packbits-128", "PackBits run of 128 bytes");
            if (i >= data.size()) {
                row_fail(notes, data.size(), cmd, "PackBits run without its byte");
                return;
            }
            std::uint8_t b = data[i++];
            for (std::size_t k = 0; k < n; ++k) w.put(b);
        }
    }
}

void decode_delta_row(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes) {
    // The row is not cleared: it holds the seed on entry, and bytes that no command replaces carry
    // over from it. Empty data therefore repeats the seed row.
    RowWriter w{row, notes};
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t cmd = i;
        std::uint8_t c = data[i++];
        ++notes.commands;
        // The top three bits hold the count less one, the low five the offset from the end of the
        // previous replacement. 41h skips one byte and replaces three.
        std::size_t count = (c >> 5) + 1;
        std::size_t offset = c & 0x1F;
        if (offset == 31 && !read_extension(data, i, cmd, offset, notes)) return;
        if (count > data.size() - i) {
            row_fail(notes, data.size(), cmd,
                     "delta-row replacement of " + std::to_string(count) + " bytes cut by the end of the row data");
            return;
        }
        w.skip(offset);
        for (std::size_t k = 0; k < count; ++k) w.put(data[i + k]);
        i += count;
    }
}

void decode_replacement_delta(ByteSpan data, std::span<std::uint8_t> row, RowNotes& notes) {
    RowWriter w{row, notes};
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t cmd = i;
        std::uint8_t c = data[i++];
        ++notes.commands;
        std::size_t offset, count;
        // A clear top bit marks a literal, with four bits of offset and three of count: 0Ah skips
        // one byte and copies three.
        if (!(c & 0x80)) {
            offset = (c >> 3) & 15;
            count = c & 7;
            // The offset's extension bytes come before the count's, so these two reads must stay
            // in this order.
            if (offset == 15 && !read_extension(data, i, cmd, offset, notes)) return;
            if (count == 7 && !read_extension(data, i, cmd, count, notes)) return;
            // Added after the extension, because the test for a full field needs the raw value: 7
            // followed by 0 means eight bytes.
            count += 1;
            if (count > data.size() - i) {
                row_fail(notes, data.size(), cmd,
                         "replacement literal of " + std::to_string(count) + " bytes cut by the end of the row data");
                return;
            }
            w.skip(offset);
            for (std::size_t k = 0; k < count; ++k) w.put(data[i + k]);
            i += count;
        } else {
            // A run has two bits of offset and five of count, the count stored less two: A3h skips
            // one byte and writes the next data byte five times.
            offset = (c >> 5) & 3;
            count = c & 31;
            if (offset == 3 && !read_extension(data, i, cmd, offset, notes)) return;
            if (count == 31 && !read_extension(data, i, cmd, count, notes)) return;
            count += 2;
            // Zero means no run seen yet; a real run is at least 2 long.
            if (notes.shortest_run == 0 || count < notes.shortest_run) notes.shortest_run = count;
            if (i >= data.size()) {
                row_fail(notes, data.size(), cmd, "replacement run without its byte");
                return;
            }
            std::uint8_t b = data[i++];
            w.skip(offset);
            for (std::size_t k = 0; k < count; ++k) w.put(b);
        }
    }
}

// Method 5: records of type, big-endian count and data, many rows per transfer.
// Seeds persist across records and transfers, as the printer keeps them.
void decode_adaptive(TransferContext& ctx) {
    ByteSpan d = ctx.data;
    // Decoders write straight into this row, so each decoded row is already the seed of the next
    // record. Its size is the row width. ctx.seeds must point to at least one row.
    std::vector<std::uint8_t>& seed = (*ctx.seeds)[0];
    // Positions within the transfer's data are shifted by data_offset before they are reported.
    // Rows emitted before the failure stay emitted.
    auto fail = [&](std::size_t at, std::size_t record, std::string message) {
        ctx.failed = true;
        ctx.error.offset = ctx.data_offset + at;
        ctx.error.command_offset = ctx.data_offset + record;
        ctx.error.message = std::move(message);
    };
    auto finding = [&](std::size_t at, const char* code, std::string text) {
        if (ctx.findings) ctx.findings->push_back({ctx.data_offset + at, code, std::move(text)});
    };
    std::size_t i = 0;
    while (i < d.size()) {
        std::size_t rec = i;
        if (d.size() - i < 3) return fail(d.size(), rec, "method-5 record header cut by the end of the transfer");
        std::uint8_t type = d[i];
        // For types 0 to 3 this is a length in bytes; for 4 and 5 it is a number of rows, and no
        // data follows the header.
        std::size_t count = (std::size_t(d[i + 1]) << 8) | d[i + 2];
        i += 3;
        switch (type) {
        case 0:
        case 1:
        case 2:
        case 3: {
            if (count > d.size() - i)
                return fail(d.size(), rec,
                            "method-5 record of " + std::to_string(count) + " bytes runs past the transfer");
            // Indexed by the record type, so the order must match cases 0 to 3.
            static constexpr RowDecoder decoders[] = {decode_unencoded, decode_run_length, decode_packbits,
                                                      decode_delta_row};
            if (type == 1) finding(rec, "adaptive-type-1", "method-5 record of type 1 (run-length pairs)");
            RowNotes notes;
            decoders[type](d.subspan(i, count), seed, notes);
            // No row is emitted for a record that fails, though the seed may already hold part of
            // it.
            if (notes.failed)
                return fail(i + notes.error.offset, rec, "method-5 record: " + notes.error.message);
            // Offsets in the notes count from the record's data, so this has to run before i moves
            // past it.
            for (auto& f : notes.findings) finding(i + f.offset, f.code.c_str(), f.text);
            ctx.dropped += notes.dropped;
            i += count;
            ctx.emit_rows(1);
            break;
        }
        case 4:
            // The seed is cleared even when the count is 0, so a delta row after this record
            // starts from zeros.
            std::fill(seed.begin(), seed.end(), 0);
            ctx.blank_rows(count);
            break;
        case 5:
            finding(rec, "adaptive-type-5", "method-5 record of type 5 (copies of the seed)");
            ctx.emit_rows(count);
            break;
        default:
            return fail(rec, rec, "method-5 record of unknown type " + std::to_string(type));
        }
    }
}

// Brings a number's spellings to one key: "+03.50" becomes "3.5", "2.0" becomes "2", and ".5"
// becomes "0.5". Empty text becomes "0".
std::string method_key(std::string_view text) {
    std::string s(text);
    std::size_t dot = s.find('.');
    std::string integer = s.substr(0, dot);
    std::string decimals = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (!integer.empty() && integer[0] == '+') integer.erase(0, 1);
    std::size_t nz = integer.find_first_not_of('0');
    integer = nz == std::string::npos ? "0" : integer.substr(nz);
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    return decimals.empty() ? integer : integer + "." + decimals;
}

// Registering may reallocate the list, so a pointer from find_method holds only until the next
// registration.
RasterMethodRegistrar::RasterMethodRegistrar(RasterMethod m) { registry().push_back(std::move(m)); }

const std::vector<RasterMethod>& raster_methods() { return registry(); }

// Only the argument is normalised, so a method must be registered under its shortest key, "3" and
// not "03". If two share a key, the first registered wins.
const RasterMethod* find_method(std::string_view value_text) {
    std::string key = method_key(value_text);
    for (const auto& m : registry())
        if (m.key == key) return &m;
    return nullptr;
}

DecodedRow decode_row(std::string_view method, ByteSpan data, std::size_t width, ByteSpan seed) {
    DecodedRow out;
    out.row.assign(width, 0);
    // A seed shorter than the row is padded with zeros, a longer one is cut to the width.
    std::copy_n(seed.begin(), std::min(seed.size(), width), out.row.begin());
    const RasterMethod* m = find_method(method);
    // A method that works on whole transfers, such as 5, has no row decoder and ends here like an
    // unknown one. Only ok and the message are set, not notes.failed.
    if (!m || !m->row) {
        out.ok = false;
        out.notes.error.message = "no row method " + std::string(method);
        return out;
    }
    m->row(data, out.row, out.notes);
    out.ok = !out.notes.failed;
    return out;
}

namespace {
// Keep the registration explicit here: a static in another object file of an
// archive may be dropped, but this one sits next to the lookup it feeds.
const RasterMethodRegistrar builtin[] = {
    RasterMethodRegistrar({"0", "unencoded", decode_unencoded, nullptr, false, true}),
    RasterMethodRegistrar({"1", "run-length", decode_run_length, nullptr, false, false}),
    RasterMethodRegistrar({"2", "PackBits", decode_packbits, nullptr, false, true}),
    RasterMethodRegistrar({"3", "delta row", decode_delta_row, nullptr, false, true}),
    RasterMethodRegistrar({"5", "adaptive", nullptr, decode_adaptive, true, true}),
    RasterMethodRegistrar({"9", "replacement delta row", decode_replacement_delta, nullptr, false, true}),
};
}  // namespace

}  // namespace reader
