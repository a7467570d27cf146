// PFM and PCM test files: builders that take the records' fields by name and
// compute the offset chain (any field given by name wins, so a fixture can
// force a bad offset), and dumpers that turn bytes back into `field = value`
// lines, reading bounded and saying where a cut file stops. Goldens compare
// bytes and show the dump when they differ.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::fontfiles {

using FieldValues = std::map<std::string, std::int64_t>;

struct PfmSpec {
    FieldValues header;     // PFMHEADER fields; defaults for the rest, offsets and dfSize computed
    std::string copyright;  // dfCopyright, cut to 60 bytes
    // The width table of a variable-pitch font (bit 0 of dfPitchAndFamily):
    // dfLastChar - dfFirstChar + 2 words; when empty every width is dfAvgWidth.
    std::vector<std::uint16_t> widths;
    FieldValues extension;               // PFMEXTENSION fields
    std::optional<FieldValues> etm;      // EXTTEXTMETRIC, written when present
    std::optional<FieldValues> driver_info;  // DRIVERINFO, written when present
    std::string face = "Test Roman";
    std::string device = "PCL / KT-9050K";
    std::string select;  // selection string (epEscape), written with a DRIVERINFO when not empty
};
std::string build_pfm(const PfmSpec& spec);
std::string dump_pfm(std::string_view bytes);

struct PcmSpec {
    std::string title = "Test Cartridge";
    bool title_nul = true;
    std::vector<std::string> pfms;  // whole PFMs (build_pfm), chained by their dfSize
    std::optional<std::uint32_t> title_offset;  // forced header values
    std::optional<std::uint32_t> first_pfm;
    std::optional<std::uint32_t> size;
    std::uint16_t magic = 0x0CAC;
    std::uint16_t version = 0x0310;
};
std::string build_pcm(const PcmSpec& spec);
// The header, the title and every PFM along the dfSize chain; the walk stops
// at a link that does not advance or leaves the file.
std::string dump_pcm(std::string_view bytes);

// WIN.INI text of one section, keys in the given order (duplicates and case
// as given), lines ending in CR LF.
struct IniKey {
    std::string name;
    std::string value;
};
std::string ini_section(std::string_view section, const std::vector<IniKey>& keys);

}  // namespace kit::fontfiles
