/*
 * Builds and prints printer font metrics: single PFM files, PCM files that chain several of them,
 * and the INI sections that go with them. Tables of Field entries describe each record by name,
 * offset and width, and both directions share them: record() turns named values into bytes,
 * dump_record() turns bytes back into lines of text. The builders fill in sizes and offsets from
 * the layout they produce but let values in the spec win, so a spec can also describe a file whose
 * offsets do not match its contents. The dump functions therefore check bounds and report
 * truncation as text in their result.
 */
#include "tools/fontfiles/fontmetrics_files.h"

#include "platform/include/fontmetrics.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <type_traits>

namespace kit::fontfiles {
namespace {

using win::DRIVERINFO;
using win::EXTTEXTMETRIC;
using win::PCMHEADER;
using win::PFMEXTENSION;
using win::PFMHEADER;

// One member of a record: its name is the key in FieldValues and the label in a dump, offset and
// width count bytes, and is_signed tells get() whether to extend the sign.
struct Field {
    const char* name;
    std::size_t offset;
    std::size_t width;
    bool is_signed;
};
// The field tables come from the published records themselves.
#define KIT_FIELD(T, m) \
    Field { #m, offsetof(T, m), sizeof(T::m), std::is_signed_v<decltype(T::m)> }

// dfCopyright is absent because it is text, not a number; build_pfm() copies it in separately. The
// order here is the order of the dump, and the last entry has to be the member that ends the
// record, since record_size() looks only at that one.
const std::vector<Field> kHeader = {
    KIT_FIELD(PFMHEADER, dfVersion),      KIT_FIELD(PFMHEADER, dfSize),
    KIT_FIELD(PFMHEADER, dfType),         KIT_FIELD(PFMHEADER, dfPoints),
    KIT_FIELD(PFMHEADER, dfVertRes),      KIT_FIELD(PFMHEADER, dfHorizRes),
    KIT_FIELD(PFMHEADER, dfAscent),       KIT_FIELD(PFMHEADER, dfInternalLeading),
    KIT_FIELD(PFMHEADER, dfExternalLeading), KIT_FIELD(PFMHEADER, dfItalic),
    KIT_FIELD(PFMHEADER, dfUnderline),    KIT_FIELD(PFMHEADER, dfStrikeOut),
    KIT_FIELD(PFMHEADER, dfWeight),       KIT_FIELD(PFMHEADER, dfCharSet),
    KIT_FIELD(PFMHEADER, dfPixWidth),     KIT_FIELD(PFMHEADER, dfPixHeight),
    KIT_FIELD(PFMHEADER, dfPitchAndFamily), KIT_FIELD(PFMHEADER, dfAvgWidth),
    KIT_FIELD(PFMHEADER, dfMaxWidth),     KIT_FIELD(PFMHEADER, dfFirstChar),
    KIT_FIELD(PFMHEADER, dfLastChar),     KIT_FIELD(PFMHEADER, dfDefaultChar),
    KIT_FIELD(PFMHEADER, dfBreakChar),    KIT_FIELD(PFMHEADER, dfWidthBytes),
    KIT_FIELD(PFMHEADER, dfDevice),       KIT_FIELD(PFMHEADER, dfFace),
    KIT_FIELD(PFMHEADER, dfBitsPointer),  KIT_FIELD(PFMHEADER, dfBitsOffset),
};
// The offsets in this record count from the start of the PFM, not from the extension. build_pfm()
// fills in those for the metrics and the driver information; the others stay zero unless the spec
// names them.
const std::vector<Field> kExtension = {
    KIT_FIELD(PFMEXTENSION, dfSizeFields),    KIT_FIELD(PFMEXTENSION, dfExtMetricsOffset),
    KIT_FIELD(PFMEXTENSION, dfExtentTable),   KIT_FIELD(PFMEXTENSION, dfOriginTable),
    KIT_FIELD(PFMEXTENSION, dfPairKernTable), KIT_FIELD(PFMEXTENSION, dfTrackKernTable),
    KIT_FIELD(PFMEXTENSION, dfDriverInfo),    KIT_FIELD(PFMEXTENSION, dfReserved),
};
// This record is optional. It exists in a built file only when the spec has an etm, and a dump
// looks for it only when dfExtMetricsOffset is not zero.
const std::vector<Field> kEtm = {
    KIT_FIELD(EXTTEXTMETRIC, etmSize),           KIT_FIELD(EXTTEXTMETRIC, etmPointSize),
    KIT_FIELD(EXTTEXTMETRIC, etmOrientation),    KIT_FIELD(EXTTEXTMETRIC, etmMasterHeight),
    KIT_FIELD(EXTTEXTMETRIC, etmMinScale),       KIT_FIELD(EXTTEXTMETRIC, etmMaxScale),
    KIT_FIELD(EXTTEXTMETRIC, etmMasterUnits),    KIT_FIELD(EXTTEXTMETRIC, etmCapHeight),
    KIT_FIELD(EXTTEXTMETRIC, etmXHeight),        KIT_FIELD(EXTTEXTMETRIC, etmLowerCaseAscent),
    KIT_FIELD(EXTTEXTMETRIC, etmLowerCaseDescent), KIT_FIELD(EXTTEXTMETRIC, etmSlant),
    KIT_FIELD(EXTTEXTMETRIC, etmSuperScript),    KIT_FIELD(EXTTEXTMETRIC, etmSubScript),
    KIT_FIELD(EXTTEXTMETRIC, etmSuperScriptSize), KIT_FIELD(EXTTEXTMETRIC, etmSubScriptSize),
    KIT_FIELD(EXTTEXTMETRIC, etmUnderlineOffset), KIT_FIELD(EXTTEXTMETRIC, etmUnderlineWidth),
    KIT_FIELD(EXTTEXTMETRIC, etmDoubleUpperUnderlineOffset),
    KIT_FIELD(EXTTEXTMETRIC, etmDoubleLowerUnderlineOffset),
    KIT_FIELD(EXTTEXTMETRIC, etmDoubleUpperUnderlineWidth),
    KIT_FIELD(EXTTEXTMETRIC, etmDoubleLowerUnderlineWidth),
    KIT_FIELD(EXTTEXTMETRIC, etmStrikeOutOffset), KIT_FIELD(EXTTEXTMETRIC, etmStrikeOutWidth),
    KIT_FIELD(EXTTEXTMETRIC, etmKernPairs),      KIT_FIELD(EXTTEXTMETRIC, etmKernTracks),
};
// epEscape is itself an offset: it points to the select string that build_pfm() places right
// behind this record.
const std::vector<Field> kDriverInfo = {
    KIT_FIELD(DRIVERINFO, epSize),        KIT_FIELD(DRIVERINFO, epVersion),
    KIT_FIELD(DRIVERINFO, epMemUsage),    KIT_FIELD(DRIVERINFO, epEscape),
    KIT_FIELD(DRIVERINFO, epSymbolSet),   KIT_FIELD(DRIVERINFO, epTransOffset),
    KIT_FIELD(DRIVERINFO, epTransLength), KIT_FIELD(DRIVERINFO, epTransFirst),
    KIT_FIELD(DRIVERINFO, epTransLast),
};
const std::vector<Field> kPcm = {
    KIT_FIELD(PCMHEADER, pcmMagic), KIT_FIELD(PCMHEADER, pcmVersion), KIT_FIELD(PCMHEADER, pcmSize),
    KIT_FIELD(PCMHEADER, pcmTitle), KIT_FIELD(PCMHEADER, pcmPFMList),
};
#undef KIT_FIELD

// Takes the end of the last field as the length, so the table must not be empty. The builders
// compute offsets with sizeof, so the two lengths have to agree or everything behind the record
// shifts.
std::size_t record_size(const std::vector<Field>& fields) {
    return fields.back().offset + fields.back().width;
}

// Writes the low byte first and drops bits above the width. For example, -2 in two bytes becomes
// FE FF. The caller must have sized the string already, because the index is not checked.
void put(std::string& out, std::size_t at, std::size_t width, std::int64_t v) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

// The inverse of put(); the caller checks the bounds first. Bytes FE FF give 65534 unsigned, but
// signed the top bit is set, so the bits above 16 are filled with ones and the result is -2.
std::int64_t get(std::string_view in, std::size_t at, std::size_t width, bool is_signed) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    // The width test keeps the shift below 64 bits, where it would be undefined.
    if (is_signed && width < 8 && (v >> (8 * width - 1)) != 0) v |= ~std::uint64_t{0} << (8 * width);
    return static_cast<std::int64_t>(v);
}

// A record's bytes from values by name; names the record does not have are ignored.
std::string record(const std::vector<Field>& fields, const FieldValues& values) {
    // Starting from zero bytes means that a field without a value, and a gap between fields, comes
    // out as 0.
    std::string out(record_size(fields), '\0');
    for (const Field& f : fields) {
        if (auto it = values.find(f.name); it != values.end()) put(out, f.offset, f.width, it->second);
    }
    return out;
}

std::int64_t value_or(const FieldValues& v, const char* name, std::int64_t fallback) {
    auto it = v.find(name);
    return it == v.end() ? fallback : it->second;
}

// The test looks at the caller's own map and not at v. A default already in v is thus replaced by
// the computed value, while a value the caller gave survives.
void set_unless_given(FieldValues& v, const FieldValues& given, const char* name, std::int64_t value) {
    if (given.find(name) == given.end()) v[name] = value;
}

// `name = value` lines of a record at `at`; false when the bytes end inside it.
bool dump_record(std::string& out, std::string_view in, std::size_t at, const char* title,
                 const std::vector<Field>& fields) {
    out += std::string("[") + title + "] at " + std::to_string(at) + "\n";
    for (const Field& f : fields) {
        // Checked field by field, so a short record still shows the fields that fit. A two-byte
        // field at byte 4 of a five-byte file is reported as needing bytes 4..5.
        if (at + f.offset + f.width > in.size()) {
            out += "truncated: " + std::string(title) + "." + f.name + " needs bytes " + std::to_string(at + f.offset) +
                   ".." + std::to_string(at + f.offset + f.width - 1) + ", the file has " + std::to_string(in.size()) +
                   "\n";
            return false;
        }
        out += std::string(f.name) + " = " + std::to_string(get(in, at + f.offset, f.width, f.is_signed)) + "\n";
    }
    return true;
}

// A NUL-terminated text at `at`, with control bytes escaped.
void dump_text(std::string& out, std::string_view in, std::int64_t at, const char* name) {
    // Offset 0 is refused along with offsets past the end, since byte 0 belongs to the record at
    // the start and cannot be a text.
    if (at <= 0 || static_cast<std::uint64_t>(at) >= in.size()) {
        out += std::string(name) + ": offset " + std::to_string(at) + " outside the file\n";
        return;
    }
    std::string text;
    std::size_t i = static_cast<std::size_t>(at);
    for (; i < in.size() && in[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text.push_back(static_cast<char>(c));
        }
    }
    out += std::string(name) + " = \"" + text + "\"" + (i == in.size() ? " (no NUL before the end)" : "") + "\n";
}

}  // namespace

// The file is laid out as header, widths, extension, then the tail: metrics, face, device, driver
// information and select string. While the tail grows, at is the file offset of its next byte, so
// each append to tail needs the same step in at, and an offset must be stored before that step.
std::string build_pfm(const PfmSpec& spec) {
    FieldValues h = {{"dfVersion", 0x0100}, {"dfType", 0x0080},     {"dfPoints", 12},       {"dfVertRes", 300},
                     {"dfHorizRes", 300},   {"dfAscent", 40},       {"dfInternalLeading", 8}, {"dfWeight", 400},
                     {"dfPixWidth", 30},    {"dfPixHeight", 50},    {"dfPitchAndFamily", 0x30}, {"dfAvgWidth", 30},
                     {"dfMaxWidth", 30},    {"dfFirstChar", 32},    {"dfLastChar", 255},     {"dfDefaultChar", 95},
                     {"dfBreakChar", 0}};
    for (const auto& [k, v] : spec.header) h[k] = v;
    // The low bit of dfPitchAndFamily marks variable pitch. The default 0x30 has it clear, so no
    // width table is written; 0x31 would add one.
    const bool variable = (h["dfPitchAndFamily"] & 1) != 0;
    std::string widths;
    if (variable) {
        // One entry per character from first to last, plus one extra at the end: 32 to 255 gives
        // 225 entries, or 450 bytes. The lower limit of 0 covers a last character that lies before
        // the first.
        const std::int64_t count = std::max<std::int64_t>(0, h["dfLastChar"] - h["dfFirstChar"] + 2);
        for (std::int64_t i = 0; i < count; ++i) {
            // Missing widths fall back to dfAvgWidth, and widths beyond count are ignored.
            const std::uint16_t w = static_cast<std::size_t>(i) < spec.widths.size() ? spec.widths[static_cast<std::size_t>(i)]
                                                                                   : static_cast<std::uint16_t>(h["dfAvgWidth"]);
            widths.push_back(static_cast<char>(w & 0xFF));
            widths.push_back(static_cast<char>(w >> 8));
        }
    }
    const std::size_t ext_at = sizeof(PFMHEADER) + widths.size();
    std::size_t at = ext_at + sizeof(PFMEXTENSION);
    FieldValues x = spec.extension;
    set_unless_given(x, spec.extension, "dfSizeFields", sizeof(PFMEXTENSION));
    std::string tail;
    if (spec.etm) {
        set_unless_given(x, spec.extension, "dfExtMetricsOffset", static_cast<std::int64_t>(at));
        // The point size is stored in twentieths of a point, so 12 points become 240.
        FieldValues e = {{"etmSize", sizeof(EXTTEXTMETRIC)}, {"etmPointSize", value_or(h, "dfPoints", 12) * 20},
                         {"etmMasterUnits", value_or(h, "dfPixHeight", 50)}};
        for (const auto& [k, v] : *spec.etm) e[k] = v;
        tail += record(kEtm, e);
        at += sizeof(EXTTEXTMETRIC);
    }
    set_unless_given(h, spec.header, "dfFace", static_cast<std::int64_t>(at));
    tail += spec.face + '\0';
    at += spec.face.size() + 1;
    set_unless_given(h, spec.header, "dfDevice", static_cast<std::int64_t>(at));
    tail += spec.device + '\0';
    at += spec.device.size() + 1;
    if (spec.driver_info) {
        set_unless_given(x, spec.extension, "dfDriverInfo", static_cast<std::int64_t>(at));
        FieldValues d = {{"epSize", sizeof(DRIVERINFO)}, {"epVersion", 0x0200}, {"epSymbolSet", 1}};
        const std::size_t select_at = at + sizeof(DRIVERINFO);
        // Without a select string epEscape stays 0 unless the spec sets it, and dump_pfm() reads 0
        // as no string.
        if (!spec.select.empty()) d["epEscape"] = static_cast<std::int64_t>(select_at);
        for (const auto& [k, v] : *spec.driver_info) d[k] = v;
        tail += record(kDriverInfo, d);
        at += sizeof(DRIVERINFO);
        if (!spec.select.empty()) {
            tail += spec.select + '\0';
            at += spec.select.size() + 1;
        }
    }
    // The total length is known only now, after the last part of the tail has been counted.
    set_unless_given(h, spec.header, "dfSize", static_cast<std::int64_t>(at));
    std::string out = record(kHeader, h);
    // The field holds 60 bytes; a longer text would run into the members behind it. Replacing as
    // many bytes as are inserted keeps the header's length.
    const std::string copyright = spec.copyright.substr(0, 60);
    out.replace(offsetof(PFMHEADER, dfCopyright), copyright.size(), copyright);
    return out + widths + record(kExtension, x) + tail;
}

// Finds the extension by position, straight after the header and the widths, but follows stored
// offsets to the texts, the metrics and the driver information. A truncated header, width table or
// extension ends the dump with the text gathered so far.
std::string dump_pfm(std::string_view in) {
    std::string out;
    if (!dump_record(out, in, 0, "header", kHeader)) return out;
    const bool variable = (get(in, offsetof(PFMHEADER, dfPitchAndFamily), 1, false) & 1) != 0;
    const std::int64_t first = get(in, offsetof(PFMHEADER, dfFirstChar), 1, false);
    const std::int64_t last = get(in, offsetof(PFMHEADER, dfLastChar), 1, false);
    std::size_t at = sizeof(PFMHEADER);
    if (variable) {
        // The same count as in build_pfm(), so the last index printed is one past dfLastChar: 32
        // to 255 ends with width[256].
        const std::int64_t count = std::max<std::int64_t>(0, last - first + 2);
        out += "[widths] " + std::to_string(count) + " at " + std::to_string(at) + "\n";
        for (std::int64_t i = 0; i < count; ++i, at += 2) {
            if (at + 2 > in.size()) {
                out += "truncated: widths end at " + std::to_string(in.size()) + "\n";
                return out;
            }
            out += "width[" + std::to_string(first + i) + "] = " + std::to_string(get(in, at, 2, false)) + "\n";
        }
    }
    dump_text(out, in, get(in, offsetof(PFMHEADER, dfFace), 4, false), "face");
    dump_text(out, in, get(in, offsetof(PFMHEADER, dfDevice), 4, false), "device");
    const std::size_t ext_at = at;
    if (!dump_record(out, in, ext_at, "extension", kExtension)) return out;
    const std::int64_t etm = get(in, ext_at + offsetof(PFMEXTENSION, dfExtMetricsOffset), 4, false);
    const std::int64_t info = get(in, ext_at + offsetof(PFMEXTENSION, dfDriverInfo), 4, false);
    if (etm != 0) dump_record(out, in, static_cast<std::size_t>(etm), "etm", kEtm);
    // epEscape may be read only after dump_record() has found the whole record inside the file,
    // hence the order of the two conditions.
    if (info != 0 && dump_record(out, in, static_cast<std::size_t>(info), "driverinfo", kDriverInfo)) {
        const std::int64_t select = get(in, static_cast<std::size_t>(info) + offsetof(DRIVERINFO, epEscape), 4, false);
        if (select != 0) dump_text(out, in, select, "select");
    }
    return out;
}

std::string build_pcm(const PcmSpec& spec) {
    std::string body = spec.title + (spec.title_nul ? std::string(1, '\0') : std::string());
    // Taken before the fonts are appended, when body holds just the title, so this is the offset
    // of the first PFM.
    const std::size_t first = sizeof(PCMHEADER) + body.size();
    for (const std::string& p : spec.pfms) body += p;
    const FieldValues h = {{"pcmMagic", spec.magic},
                           {"pcmVersion", spec.version},
                           {"pcmSize", spec.size.value_or(static_cast<std::uint32_t>(sizeof(PCMHEADER) + body.size()))},
                           {"pcmTitle", spec.title_offset.value_or(static_cast<std::uint32_t>(sizeof(PCMHEADER)))},
                           {"pcmPFMList", spec.first_pfm.value_or(static_cast<std::uint32_t>(first))}};
    return record(kPcm, h) + body;
}

std::string dump_pcm(std::string_view in) {
    std::string out;
    if (!dump_record(out, in, 0, "pcm", kPcm)) return out;
    dump_text(out, in, get(in, offsetof(PCMHEADER, pcmTitle), 4, false), "title");
    // The walk stops at the file's length or at the size stored at byte 4, whichever is smaller.
    const std::uint64_t end = std::min<std::uint64_t>(in.size(), static_cast<std::uint64_t>(get(in, 4, 4, false)));
    std::uint64_t at = static_cast<std::uint64_t>(get(in, offsetof(PCMHEADER, pcmPFMList), 4, false));
    for (int k = 0; at < end; ++k) {
        out += "--- pfm " + std::to_string(k) + " at " + std::to_string(at) + "\n";
        if (at + sizeof(PFMHEADER) > in.size()) {
            out += "truncated: pfm header at " + std::to_string(at) + " passes the end " + std::to_string(in.size()) + "\n";
            break;
        }
        // The fonts lie end to end, so dfSize is also the step to the next one. The check above
        // makes sure this field can be read.
        const std::uint64_t size = static_cast<std::uint64_t>(get(in, at + offsetof(PFMHEADER, dfSize), 4, false));
        // The slice starts at the font, so its offsets count from its own first byte, and it is
        // cut to the bytes that remain.
        out += dump_pfm(in.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(std::min<std::uint64_t>(size, in.size() - at))));
        if (size == 0) {
            out += "chain stops: dfSize 0 does not advance\n";
            break;
        }
        at += size;
    }
    return out;
}

// Keys keep their order and duplicates are written again; an empty list gives just the section
// line. Lines end in CR LF, and names and values go out unescaped.
std::string ini_section(std::string_view section, const std::vector<IniKey>& keys) {
    std::string out = "[" + std::string(section) + "]\r\n";
    for (const IniKey& k : keys) out += k.name + "=" + k.value + "\r\n";
    return out;
}

}  // namespace kit::fontfiles
