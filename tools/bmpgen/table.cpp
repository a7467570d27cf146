// The table of MORVEXPX: every picture's id, size, depth and what it shows.
// Which settings-page control shows which id is noted at the end of each line.
#include "tools/bmpgen/bmpgen.h"

namespace kit::bmpgen {

namespace {

// Paper pictures carry the paper's size in millimetres in their variant
// (width * 1000 + height) and the orientation in the motif's reading of the id:
// the id the paper control names is landscape, id + 1 portrait.
constexpr int paper(int w_mm, int h_mm) { return w_mm * 1000 + h_mm; }

}  // namespace

// Each row gives id, width, height, bits per pixel, motif, variant and a text. The main program
// passes through the rows three times: it draws and writes one file per row, hands the table to
// rc_lines(), and hands it to contact_sheet() when a sheet is asked for. The row order therefore
// also sets the order on the sheet: 20000 lands at x = 6 and, being 51 wide, puts 20001 at 6 + 51
// + 6 = 63. An id has to be unique, because the file name is made from it alone and a second row
// with the same id would go to the same file.
const std::vector<Picture>& morvexpx_pictures() {
    using M = Motif;
    // In several motifs the variant carries two choices, the second one as an added ten. Layout 2
    // is two pages in portrait and 12 the same in landscape; Binding 3 and 13 pair up likewise;
    // Maintenance 0 is a button at rest and 10 the same button pressed; Quality 1, 11 and 21 are
    // one quality in colour, monochrome and preset. PaperSheet packs millimetres instead: 210 x
    // 297 becomes 210 * 1000 + 297 = 210297, which can be split again only while the height stays
    // below 1000. Both rows of a paper share that number, so only the id separates landscape
    // (20131) from portrait (20132).
    static const std::vector<Picture> table = {
        // 51 x 51, 8 bits: choice pictures of the paper and graphics pages
        {20000, 51, 51, 8, M::ColourChoice, 0, "colour printing (10210)"},
        {20001, 51, 51, 8, M::ColourChoice, 1, "monochrome printing (10211)"},
        {20002, 44, 44, 8, M::Orientation, 0, "portrait (10105)"},
        {20003, 44, 44, 8, M::Orientation, 1, "landscape (10106)"},
        {20004, 51, 51, 8, M::Spare, 0, "spare"},
        {20005, 51, 51, 8, M::Copies, 2, "collated copies (10111)"},
        {20006, 51, 51, 4, M::Source, 2, "manual feed, source 4 (10121)"},
        {20007, 51, 51, 4, M::Source, 0, "upper tray, source 1 (10119)"},
        {20008, 51, 51, 8, M::ColourMode, 0, "standard colour mode (10216)"},
        {20009, 51, 51, 8, M::ColourMode, 2, "preset colour mode, colour (10218)"},
        {20010, 51, 51, 8, M::Spare, 0, "spare"},
        {20011, 51, 51, 8, M::ColourMode, 1, "custom colour mode (10217)"},
        {20012, 51, 51, 8, M::Layout, 1, "1 page per sheet, portrait (10113)"},
        {20013, 51, 51, 8, M::Layout, 2, "2 pages per sheet, portrait (10114)"},
        {20105, 145, 116, 8, M::Preview, 0, "colour-adjustment preview, colour (10504)"},
        // 47 x 47, 8 bits, on mid grey: maintenance buttons, even id pressed
        {20106, 47, 47, 8, M::Maintenance, 10, "printer configuration, pressed (10310)"},
        {20107, 47, 47, 8, M::Maintenance, 0, "printer configuration, not pressed"},
        {20108, 47, 47, 8, M::Maintenance, 11, "resident fonts, pressed (10311)"},
        {20109, 47, 47, 8, M::Maintenance, 1, "resident fonts, not pressed"},
        {20110, 47, 47, 8, M::Maintenance, 12, "purge, pressed (10313)"},
        {20111, 47, 47, 8, M::Maintenance, 2, "purge, not pressed"},
        {20112, 47, 47, 8, M::Maintenance, 13, "test print, pressed (10314)"},
        {20113, 47, 47, 8, M::Maintenance, 3, "test print, not pressed"},
        {20114, 47, 47, 8, M::Maintenance, 14, "calibration, pressed (10315)"},
        {20115, 47, 47, 8, M::Maintenance, 4, "calibration, not pressed"},
        {20116, 51, 51, 8, M::Spare, 0, "spare"},
        {20117, 51, 51, 8, M::Copies, 1, "uncollated copies (10111)"},
        {20118, 51, 51, 4, M::Source, 1, "lower tray, source 2 (10120)"},
        {20119, 51, 51, 4, M::Source, 3, "automatic source 7 (10122)"},
        {20120, 51, 51, 8, M::Layout, 4, "4 pages per sheet, portrait (10115)"},
        {20124, 145, 116, 8, M::Preview, 1, "colour-adjustment preview, monochrome (10504)"},
        // 40 x 60, 8 bits: paper pictures, id landscape and id + 1 portrait (10102)
        {20125, 40, 60, 8, M::PaperSheet, paper(216, 279), "Letter (paper 1), landscape"},
        {20126, 40, 60, 8, M::PaperSheet, paper(216, 279), "Letter, portrait"},
        {20127, 40, 60, 8, M::PaperSheet, paper(216, 356), "Legal (paper 5), landscape"},
        {20128, 40, 60, 8, M::PaperSheet, paper(216, 356), "Legal, portrait"},
        {20129, 40, 60, 8, M::PaperSheet, paper(184, 267), "Executive (paper 7), landscape"},
        {20130, 40, 60, 8, M::PaperSheet, paper(184, 267), "Executive, portrait"},
        {20131, 40, 60, 8, M::PaperSheet, paper(210, 297), "A4 (paper 9), landscape"},
        {20132, 40, 60, 8, M::PaperSheet, paper(210, 297), "A4, portrait"},
        {20133, 40, 60, 8, M::PaperSheet, paper(148, 210), "A5 (paper 11), landscape"},
        {20134, 40, 60, 8, M::PaperSheet, paper(148, 210), "A5, portrait"},
        {20135, 40, 60, 8, M::PaperSheet, paper(182, 257), "B5 (papers 13, 34), landscape"},
        {20136, 40, 60, 8, M::PaperSheet, paper(182, 257), "B5, portrait"},
        {20137, 40, 60, 8, M::PaperSheet, paper(105, 241), "envelope #10 (paper 20), landscape"},
        {20138, 40, 60, 8, M::PaperSheet, paper(105, 241), "envelope #10, portrait"},
        {20139, 40, 60, 8, M::PaperSheet, paper(110, 220), "envelope DL (paper 27), landscape"},
        {20140, 40, 60, 8, M::PaperSheet, paper(110, 220), "envelope DL, portrait"},
        {20141, 40, 60, 8, M::PaperSheet, paper(162, 229), "envelope C5 (paper 28), landscape"},
        {20142, 40, 60, 8, M::PaperSheet, paper(162, 229), "envelope C5, portrait"},
        {20143, 40, 60, 8, M::PaperSheet, paper(98, 191), "envelope Monarch (paper 37), landscape"},
        {20144, 40, 60, 8, M::PaperSheet, paper(98, 191), "envelope Monarch, portrait"},
        {20145, 40, 60, 8, M::PaperSheet, paper(100, 148), "paper 257, landscape"},
        {20146, 40, 60, 8, M::PaperSheet, paper(100, 148), "paper 257, portrait"},
        {20147, 40, 60, 8, M::PaperSheet, paper(90, 205), "paper 258, landscape"},
        {20148, 40, 60, 8, M::PaperSheet, paper(90, 205), "paper 258, portrait"},
        {20149, 40, 60, 8, M::PaperSheet, paper(200, 200), "paper 262, landscape"},
        {20150, 40, 60, 8, M::PaperSheet, paper(200, 200), "paper 262, portrait"},
        // 44 x 44, 8 bits: print quality, colour (10201, 10202, 10203, 10233)
        {20160, 44, 44, 8, M::Quality, 1, "quality -1, colour (10201)"},
        {20161, 44, 44, 8, M::Quality, 2, "quality -2, colour (10202)"},
        {20162, 44, 44, 8, M::Quality, 3, "quality -3, colour (10203)"},
        {20163, 51, 51, 8, M::Copies, 0, "one copy (10111)"},
        {20164, 51, 51, 8, M::Spare, 0, "spare"},
        {20165, 51, 51, 8, M::Layout, 11, "1 page per sheet, landscape (10113)"},
        {20166, 51, 51, 8, M::Layout, 12, "2 pages per sheet, landscape (10114)"},
        {20167, 51, 51, 8, M::Layout, 14, "4 pages per sheet, landscape (10115)"},
        {20168, 333, 107, 4, M::Banner, 0, "the picture stretched over its control (10800)"},
        {20169, 40, 60, 8, M::PaperSheet, paper(324, 458), "envelope C3 (paper 30), landscape"},
        {20170, 40, 60, 8, M::PaperSheet, paper(324, 458), "envelope C3, portrait"},
        // 32 x 32, 4 bits: toner saving (10230, 10231, 10232)
        {20171, 32, 32, 4, M::Toner, 0, "toner saving off (10230)"},
        {20172, 32, 32, 4, M::Toner, 2, "toner saving 2 (10231)"},
        {20173, 32, 32, 4, M::Toner, 1, "toner saving 1 (10232)"},
        {20174, 51, 51, 8, M::Scaled, 0, "reduced page, portrait (10113)"},
        {20175, 51, 51, 8, M::Poster, 0, "poster, portrait (10113)"},
        {20176, 51, 51, 8, M::Scaled, 1, "reduced page, landscape (10113)"},
        {20177, 51, 51, 8, M::Poster, 1, "poster, landscape (10113)"},
        {20178, 44, 44, 8, M::Quality, 4, "quality -4, colour (10233)"},
        // 32 x 32, 4 bits: binding layouts 0..5 of pictures 142 to 147
        {20179, 32, 32, 4, M::Binding, 0, "binding layout 0, portrait (142)"},
        {20180, 32, 32, 4, M::Binding, 3, "binding layout 3, portrait (145)"},
        {20181, 32, 32, 4, M::Binding, 1, "binding layout 1, portrait (143)"},
        {20182, 32, 32, 4, M::Binding, 4, "binding layout 4, portrait (146)"},
        {20183, 32, 32, 4, M::Binding, 2, "binding layout 2, portrait (144)"},
        {20184, 32, 32, 4, M::Binding, 5, "binding layout 5, portrait (147)"},
        {20185, 32, 32, 4, M::Binding, 10, "binding layout 0, landscape (142)"},
        {20186, 32, 32, 4, M::Binding, 13, "binding layout 3, landscape (145)"},
        {20187, 32, 32, 4, M::Binding, 11, "binding layout 1, landscape (143)"},
        {20188, 32, 32, 4, M::Binding, 14, "binding layout 4, landscape (146)"},
        {20189, 32, 32, 4, M::Binding, 12, "binding layout 2, landscape (144)"},
        {20190, 32, 32, 4, M::Binding, 15, "binding layout 5, landscape (147)"},
        {20191, 51, 51, 8, M::ColourChoice, 2, "colour under the monochrome lock (10210)"},
        // 44 x 44, 8 bits: print quality, monochrome
        {20192, 44, 44, 8, M::Quality, 11, "quality -1, monochrome (10201)"},
        {20193, 44, 44, 8, M::Quality, 12, "quality -2, monochrome (10202)"},
        {20194, 44, 44, 8, M::Quality, 13, "quality -3, monochrome (10203)"},
        {20195, 44, 44, 8, M::Quality, 14, "quality -4, monochrome (10233)"},
        // 172 x 172: the large pictures of controls 10825 to 10829
        {20196, 172, 172, 8, M::Large, 0, "large picture of 10825"},
        {20197, 172, 172, 8, M::Large, 1, "large picture of 10826"},
        {20198, 172, 172, 8, M::Large, 2, "large picture of 10827"},
        {20199, 172, 172, 4, M::Large, 3, "large picture of 10828"},
        {20200, 172, 172, 4, M::Large, 4, "large picture of 10829"},
        {20207, 51, 51, 8, M::ColourChoice, 3, "colour, preset colour mode (10210)"},
        {20208, 51, 51, 8, M::ColourChoice, 4, "colour, preset, under the monochrome lock (10210)"},
        {20210, 32, 32, 4, M::Toner, 12, "toner saving 2, preset (10231)"},
        {20211, 32, 32, 4, M::Toner, 11, "toner saving 1, preset (10232)"},
        {20212, 32, 32, 4, M::Toner, 10, "toner saving off, preset (10230)"},
        {20213, 51, 51, 8, M::ColourMode, 3, "preset colour mode, monochrome (10218)"},
        {20214, 51, 51, 8, M::ColourChoice, 5, "monochrome, preset colour mode (10211)"},
        {20215, 44, 44, 8, M::Quality, 21, "quality -1, preset (10201)"},
        {20216, 44, 44, 8, M::Quality, 22, "quality -2, preset (10202)"},
        {20217, 44, 44, 8, M::Quality, 24, "quality -4, preset (10233)"},
        // 51 x 51, 8 bits: one-colour printing (10240, 10245 to 10247)
        {20300, 51, 51, 8, M::OneColour, 0, "one-colour mode 3 (10240, 10245)"},
        {20301, 51, 51, 8, M::OneColour, 1, "one-colour mode 4 (10240, 10246)"},
        {20302, 51, 51, 8, M::OneColour, 2, "one-colour mode 5 (10240, 10247)"},
        {20303, 51, 51, 8, M::OneColour, 10, "one-colour mode 3 under the monochrome lock"},
        {20304, 51, 51, 8, M::OneColour, 11, "one-colour mode 4 under the monochrome lock"},
        {20305, 51, 51, 8, M::OneColour, 12, "one-colour mode 5 under the monochrome lock"},
        {20306, 51, 51, 8, M::OneColour, 3, "one-colour, preset colour mode"},
        {20307, 51, 51, 8, M::OneColour, 13, "one-colour, preset, under the monochrome lock"},
    };
    // The static table is built on the first call and lives until the program ends, so the
    // reference, and the row addresses that contact_sheet() keeps while it lays out the sheet,
    // stay valid. The ids rise but have gaps, for example from 20013 to 20105, so a row's position
    // cannot be worked out from its id. Spare rows are ordinary rows to the main program: it
    // draws, checks and writes them like the others, and removing one removes its file.
    return table;
}

// The background follows from the motif alone; id, size, depth and variant play no part. The
// pressed and the resting picture of a maintenance button therefore get the same ground, and a row
// moved to another motif can change its ground without any edit here.
std::uint32_t background_of(const Picture& p) {
    // Maintenance is the one exception and everything else falls to light grey, including a motif
    // added later. For example, 20106 (Maintenance) gives kMidGrey, while its neighbour 20105
    // (Preview) gives kLightGrey.
    return p.motif == Motif::Maintenance ? kMidGrey : kLightGrey;
}

}  // namespace kit::bmpgen
