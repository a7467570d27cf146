// TINTAROL, the monitor calibration wizard: eleven pages on which the user
// makes a flashing star just visible (the black level) and moving bands
// disappear (the gamma), for grey alone or for red, green and blue, and the
// calibration file tintarol.dat in the system directory that the driver's
// colour matching reads.
//
// The program declares its own record of the file: it shares no code with
// the driver, which reads the same 30 bytes with a reader of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdidefs.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace tintarol {

using win::BYTE;
using win::HWND;
using win::WORD;

// ---- the calibration file ----
#pragma pack(push, 1)
struct MonitorCalibration {
    char achMagic[4];       // "VKMC", no terminating zero
    WORD awBlackLevel[4];   // red, green, blue, grey: 0 to 128
    float aflGamma[4];      // red, green, blue, grey
    WORD wIsDefault;        // 1: the defaults; 0: a calibration the user accepted
};
#pragma pack(pop)
static_assert(sizeof(MonitorCalibration) == 30);
static_assert(offsetof(MonitorCalibration, achMagic) == 0);
static_assert(offsetof(MonitorCalibration, awBlackLevel) == 4);
static_assert(offsetof(MonitorCalibration, aflGamma) == 12);
static_assert(offsetof(MonitorCalibration, wIsDefault) == 28);

constexpr std::size_t kFileSize = 30;
constexpr std::size_t kReadSize = 28;  // the program reads back only levels and gammas
constexpr const char* kFileName = "tintarol.dat";

// Channels as the program numbers them; the record's index is channel - 2.
enum Channel : int { kRed = 2, kGreen = 3, kBlue = 4, kGrey = 5 };
constexpr int Slot(int channel) { return channel - kRed; }

struct ChannelValues {
    WORD black = 0;      // 0 to 128
    float gamma = 1.0f;  // as stored; recomputed only when the user moves the slider
    int slider = 125;    // gamma slider position 0 to 255
};

// The record of the values (flag 0) or of the defaults (flag 1).
MonitorCalibration MakeRecord(const ChannelValues (&values)[4], bool defaults);
// A record the program takes: the magic, every black level at most 128 and
// every gamma finite and within what the slider can give (0.01f to 5.0f).
// Anything else leaves the defaults, so no value the conversions cannot hold
// reaches them.
bool ValuesValid(const MonitorCalibration& record);
// The first 28 bytes of the file into the four channels; false (values
// untouched) for a short file, another magic or values out of range.
bool TakeValues(std::span<const BYTE> file, ChannelValues (&values)[4]);

// ---- the gamma slider ----
// Deliberately not each other's inverse: the position of the default 1.0 is
// 125, and position 125 gives 0.9943. Only moving the slider recomputes a
// gamma, so a value read from the file is written back unchanged.
int SliderFromGamma(float gamma);
double GammaFromSlider(int position);

// ---- the patterns ----
constexpr int kStarSide = 100;  // 100 x 100, 8 bits: index 0, the star in 230
constexpr int kBandWidth = 230;
constexpr int kBandHeight = 100;
constexpr int kBandStride = 232;
constexpr BYTE kStarIndex = 230;
constexpr int kOffsetStep = 10;

// Rows in DIB storage order (row 0 is the bottom row on screen).
void DrawStar(BYTE* bits);                // kStarSide * kStarSide bytes
void DrawBands(BYTE* bits, int offset);   // kBandStride * kBandHeight bytes
int NextBandOffset(int offset);           // 0, 229, 219, ..., 9, 229, ...

// The 256 palette entries of a page: entries 0 to 229 the gamma ramp of the
// channel (0 on black-level pages), 230 the flashing star, the rest black.
void BuildPalette(int channel, bool gamma_page, WORD black, float gamma, BYTE tick, win::PALETTEENTRY (&out)[256]);

// ---- texts ----
constexpr int kLanguages = 6;  // English, German, French, Dutch, Norwegian, Swedish
constexpr int kTexts = 36;     // 0 to 34, and 35 for a failed save
// Windows-1252 bytes; never null for a language 0..5 and a text 0..35.
const char* Text(int language, int id);
// The language of the command line's first character: '1' to '5', else English.
int LanguageOf(const char* command_line);

// The accelerator table of each language.
const char* AcceleratorTableName(int language);
// The letters of each language: About, Scroll, Next, Back, Standard, Advanced, Restore.
constexpr int kLetterCommands[7] = {13, 14, 11, 12, 5, 6, 7};
const char* AcceleratorLetters(int language);

// ---- the program ----
constexpr const char* kClassName = "Varnock Monitor Calibration";
constexpr const char* kHelpClassName = "FrameWnd";
constexpr const char* kAtomWin31 = "VKWINVER_31";
constexpr const char* kAtomWin95 = "VKWINVER_95";
constexpr int kPageCount = 11;
constexpr int kHelpLineId = 101;
constexpr int kGroupBoxId = 100;

// What one instance keeps; tests read it through StateOf.
struct State {
    win::HINSTANCE instance = 0;
    HWND main = 0;
    HWND help = 0;
    int language = 0;
    bool windows95 = false;
    int page = 0;
    int channel = kGrey;
    ChannelValues values[4];  // red, green, blue, grey
    int focus = 0;            // position in the page's focus ring
    BYTE tick = 0;
    int band_offset = 0;
    bool scrolling = true;
    win::HGLOBAL star = 0;   // packed DIBs: header, 256 colours, pixels
    win::HGLOBAL bands = 0;
    win::HPALETTE palette = 0;
    win::HFONT font = 0;
    win::HBRUSH brushes[3] = {};  // red, green, blue
    win::HPEN pen = 0;
    win::HBITMAP picture = 0;
    win::HBRUSH class_brush = 0;
    int last_help = -1;
    win::HACCEL accelerators = 0;
};
// The state of a main window of the program, or nullptr.
const State* StateOf(HWND main);
// The pixels of a pattern DIB (past its header and colour table) and its colour table.
const BYTE* DibPixels(win::HGLOBAL dib);
const win::RGBQUAD* DibColours(win::HGLOBAL dib);

// Pages: which controls each one shows, its focus ring, its kind.
bool IsBlackLevelPage(int page);
bool IsGammaPage(int page);
bool IsDonePage(int page);
// Ids shown on a page (Next and Back are always visible; this is the enabled set).
bool PageShows(int page, int id);
// The controls of a page's focus ring, in order; the count.
int FocusRing(int page, const int** ids);
// Help text of a control on a page, or -1.
int HelpTextOf(int id, int page);

}  // namespace tintarol
