// The fonts of the Windows tree: the TrueType files and raster-font files of
// the font directory and of WIN.INI [fonts], with [FontSubstitutes] aliases
// and [TrueType] settings. The screen's fonts, the TrueType engine and GDI's
// own printer fonts all resolve a LOGFONT here, so they agree on the file.
//
// The registry is read again whenever the tree, those WIN.INI sections or the
// font directory change. A file that cannot be read as a font is left out,
// with a diagnostics note saying why.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace win::fonts {

enum class FaceKind : BYTE { TrueType, Raster };

struct RasterSize {
    int image = 0;       // index of the image in its file
    int pix_height = 0;
    int points = 0;
    int vert_res = 0;
    int horiz_res = 0;
};

struct Face {
    FaceKind kind = FaceKind::TrueType;
    std::string family;          // the file's own name of the face
    std::string dos_path;        // C:\WINDOWS\SYSTEM\LIBSANS.TTF
    std::filesystem::path host;  // the file on the host
    int weight = 400;
    bool italic = false;
    bool fixed_pitch = false;
    bool symbol = false;
    BYTE charset = 0;
    BYTE pitch_and_family = 0;   // family nibble | bit 0 for variable pitch
    int first_char = 32;
    std::vector<RasterSize> sizes;  // raster faces
};

struct Alias {
    std::string alias;
    std::string face;
};

struct Registry {
    std::vector<Face> faces;
    std::vector<Alias> aliases;
    bool truetype_enabled = true;  // [TrueType] TTEnable
};

// The registry of the current tree (empty without a tree).
const Registry& registry();

// The directory the tree keeps its fonts in: WINDOWS\FONTS on Windows 95, the
// system directory on 3.1.
std::string font_directory();

struct Match {
    const Face* face = nullptr;  // nullptr: the tree has no TrueType face
    std::string face_name;       // what the font reports as its face (the alias when asked by one)
};
// The TrueType face a LOGFONT realizes: family or alias, then the nearest
// style; without a name match the charset, pitch and family decide.
Match match_truetype(const LOGFONT& lf);
// The raster face a LOGFONT names (exact family), nearest style, among faces
// with a size at `resolution` when there are such; nullptr when no raster
// face has that name.
const Face* match_raster(const LOGFONT& lf, int resolution = 0);
// The size of a raster face for a height in pixels: the tallest not above
// it, else the smallest.
const RasterSize* raster_size_for(const Face& face, int pix_height);

// The bytes of a face's file (bounded: at most 32 MB), empty when unreadable.
std::vector<BYTE> read_face_file(const Face& face);

// ---- font resource files and fonts added for the session ----
// A .FOT file of the layer's own form: a marker line, then the full DOS path
// of the TrueType file it stands for. Nothing but the font table reads it.
std::string font_resource_bytes(const std::string& truetype_dos);
// The TrueType file a font resource file names, when the file is one and the
// TrueType file exists inside the tree; "" otherwise.
std::string read_font_resource(const std::string& fot_dos);
// Adds a font file (TrueType, raster or a font resource file) to the table
// until the layer is reset; the number of faces it brings, 0 when none.
int add_session_font(const std::string& dos);

}  // namespace win::fonts

namespace win {
// nSize of the status is set; wFlags 0 when [TrueType] TTEnable=0, else
// TT_ENABLED, with TT_AVAILABLE when the tree has a TrueType face. TRUE, or FALSE for
// a null status or a size below 6.
BOOL16 GetRasterizerCaps(RASTERIZER_STATUS* status, INT16 size);

// Writes `fot`, a font resource file standing for the TrueType file `ttf`
// (taken relative to `path` when that is given, else as it stands). FALSE
// when `fot` exists already, `ttf` is missing or is no TrueType file, or the
// file cannot be written (a half-written one is deleted). `hidden` is kept
// for the caller's sake: the layer has no embedding rights to enforce.
BOOL16 CreateScalableFontResource(WORD hidden, LPCSTR fot, LPCSTR ttf, LPCSTR path);
// Adds a font file (.TTF, .FON, .FNT, or a .FOT naming a TrueType file) to
// the font table for the session: the number of faces added, 0 when none.
INT16 AddFontResource(LPCSTR file);
}  // namespace win
