// Resource ids of the font installer's language libraries FELDLEXA.DLL
// (English) and FELDLEXB.DLL (Dutch): dialog templates, control ids, string
// ids and the resource that carries PCLSF0YN.EXE. Both scripts, the installer
// and the tests include this one header, so an id cannot drift between them.
//
// The resource compiler reads it too (one `constexpr TYPE NAME = value;` per
// line, values from numbers and earlier names).
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace feldlex {
using win::INT16;
using win::WORD;
#endif

// ---- resource type 256, id 1: the DOS yes/no program PCLSF0YN.EXE ----
constexpr WORD RT_PCLSF0YN = 256;
// Windows looks a resource up by type and id together, so this 1 does not collide with DLG_MAIN or
// IDS_NO_DIALOG_MEMORY, which are also 1 but live under the dialog and string types.
constexpr WORD ID_PCLSF0YN = 1;

// ---- dialog templates (2 does not exist) ----
constexpr WORD DLG_MAIN = 1;
// Ids here continue after the gap at 2. Closing the gap would renumber templates that both
// language libraries are built with, so a library and an installer from different builds would
// open the wrong dialog.
constexpr WORD DLG_ADD_FONTS = 3;
constexpr WORD DLG_ADD_FONTS_DIRFILE = 4;
constexpr WORD DLG_COPY_PORT = 5;
constexpr WORD DLG_EDIT = 6;
constexpr WORD DLG_EDIT_UNKNOWN = 7;
constexpr WORD DLG_FONT_DIR = 8;
constexpr WORD DLG_DOWNLOAD = 9;
constexpr WORD DLG_DOWNLOAD_HELP = 10;
constexpr WORD DLG_FIRST_PERMANENT = 11;
constexpr WORD DLG_PERMANENT_HELP = 12;
constexpr WORD DLG_SCREEN_FONTS = 13;
constexpr WORD DLG_DISK_FULL = 14;
constexpr WORD DLG_FONT_LIMIT = 15;
constexpr WORD DLG_NO_DIRFILE = 16;
constexpr WORD DLG_NO_DOWNLOAD_FILE = 17;
constexpr WORD DLG_DUPLICATE_ID = 18;
constexpr WORD DLG_MAKE_DIRFILE = 19;
constexpr WORD DLG_ABOUT = 20;
constexpr WORD DLG_SYMBOL_SET = 21;
constexpr WORD DLG_BOTH_DIRS = 22;
constexpr WORD DLG_TYPEFACE_DIR = 23;
constexpr WORD DLG_TYPEFACE_LIMIT = 24;

// ---- controls ----
constexpr INT16 IDC_STATIC = -1;
// main dialog (1)
constexpr INT16 IDC_LEFT_CAPTION = 100;
// Control ids are INT16, unlike the WORD ids of dialogs and strings, because IDC_STATIC is -1 and
// must keep its sign. An id has to be unique only within its own dialog.
constexpr INT16 IDC_RIGHT_CAPTION = 101;
constexpr INT16 IDC_ARROW = 102;
constexpr INT16 IDC_LEFT_LIST = 103;
constexpr INT16 IDC_RIGHT_LIST = 104;
constexpr INT16 IDC_MOVE = 105;
constexpr INT16 IDC_COPY = 106;
constexpr INT16 IDC_DELETE = 107;
constexpr INT16 IDC_EDIT_FONTS = 108;
// Permanent comes directly before temporary on both sides: 110 and 111 on the left, 112 and 113 on
// the right. Keep each pair adjacent but the two pairs apart, since a radio range of 110 to 113
// would treat both lists as one group. 109 is unused.
constexpr INT16 IDC_LEFT_PERMANENT = 110;
constexpr INT16 IDC_LEFT_TEMPORARY = 111;
constexpr INT16 IDC_RIGHT_PERMANENT = 112;
constexpr INT16 IDC_RIGHT_TEMPORARY = 113;
constexpr INT16 IDC_ADD_FONTS = 114;
constexpr INT16 IDC_STATUS = 115;
constexpr INT16 IDC_COPY_PORT = 202;
constexpr INT16 IDC_ABOUT = 203;
constexpr INT16 IDC_HELP = 204;          // also dialog 21
// source and target dialogs (3, 4, 8, 22, 23)
constexpr INT16 IDC_SOURCE = 38;
// The numbers 38 to 41 and 49 are ones the string ids skip: strings go from 37 to 42 and from 48
// to 50.
constexpr INT16 IDC_DIRFILE = 39;
constexpr INT16 IDC_REPORT_ERRORS = 40;
constexpr INT16 IDC_ERROR_FILE = 41;
constexpr INT16 IDC_FONT_DIR = 49;
// GetDlgItem returns NULL for this id in the Dutch library's dialog 3, so code that uses the
// control must accept its absence. The value equals IDS_FILES_FOR_PORT, which is harmless because
// strings and controls are looked up separately.
constexpr INT16 IDC_PORT_LINE = 261;     // dialog 3 of FELDLEXA only
constexpr INT16 IDC_BOTH_TYPEFACE_DIR = 252;
constexpr INT16 IDC_BOTH_FONT_DIR = 253;
constexpr INT16 IDC_TYPEFACE_DIR = 254;
// copy between ports (5)
constexpr INT16 IDC_PORT_LIST = 161;
// edit dialogs (6, 7)
constexpr INT16 IDC_FONT_FILE_TEXT = 171;
constexpr INT16 IDC_DESCRIPTION = 172;
constexpr INT16 IDC_FACE_NAME = 173;
constexpr INT16 IDC_FONT_ID = 174;
// This pair ends at 176, directly below the family buttons, so a radio range for the families has
// to start at 177 and one for this pair has to stop here.
constexpr INT16 IDC_EDIT_PERMANENT = 175;
constexpr INT16 IDC_EDIT_TEMPORARY = 176;
// The first five follow the order of the Windows FF_ constants: (id - 176) << 4 turns 177 into
// 0x10, FF_ROMAN, and 181 into 0x50, FF_DECORATIVE. The sixth breaks the rule: 182 would give
// 0x60, while FF_DONTCARE is 0, so it needs a case of its own.
constexpr INT16 IDC_ROMAN = 177;
constexpr INT16 IDC_SWISS = 178;
constexpr INT16 IDC_MODERN = 179;
constexpr INT16 IDC_SCRIPT = 180;
constexpr INT16 IDC_DECORATIVE = 181;
constexpr INT16 IDC_DONT_CARE = 182;
constexpr INT16 IDC_APPLY_ALL = 183;
constexpr INT16 IDC_NEXT = 184;
// duplicate id (18)
constexpr INT16 IDC_DUPLICATE_FONT = 185;
// download options (9) and the notices' help button (9, 11)
constexpr INT16 IDC_DOWNLOAD_NOW = 16;
constexpr INT16 IDC_DOWNLOAD_AT_STARTUP = 32;
constexpr INT16 IDC_DOWNLOAD_PORT = 64;
constexpr INT16 IDC_NOTICE_HELP = 237;
// disk usage (14), missing directory file (16)
constexpr INT16 IDC_DISK_PERCENT = 10;
constexpr INT16 IDC_CONTINUE = 5;
// unknown download file (17)
constexpr INT16 IDC_UNKNOWN_NAME = 151;
// Controls 151 to 153 fill the hole between IDS_WRITING (150) and IDS_FILE (154).
constexpr INT16 IDC_UNKNOWN_PFM = 152;
constexpr INT16 IDC_UNKNOWN_FILE = 153;
// directory file name (19), symbol sets (21)
constexpr INT16 IDC_DIRFILE_NAME = 248;
constexpr INT16 IDC_SYMBOL_SET_LIST = 251;

// ---- strings ----
constexpr WORD IDS_NO_DIALOG_MEMORY = 1;
// Captions come in pairs, the right one being the left one plus 1, but the pairs do not follow the
// printer type's order: type 4 starts at 13, type 5 at 15 and type 0 at 17. The id therefore has
// to be chosen by case and not computed from the type.
constexpr WORD IDS_CAPTION_TYPE4_LEFT = 13;   // printer type 4
constexpr WORD IDS_CAPTION_TYPE4_RIGHT = 14;
constexpr WORD IDS_CAPTION_TYPE5_LEFT = 15;   // printer type 5
constexpr WORD IDS_CAPTION_TYPE5_RIGHT = 16;
constexpr WORD IDS_CAPTION_TYPE0_LEFT = 17;   // printer types 0 and 1
constexpr WORD IDS_CAPTION_TYPE0_RIGHT = 18;
// LoadString returns 0 for an id that is not in the string table, so a caller that reaches one of
// the four absent captions gets no text. 21 has no name here at all.
constexpr WORD IDS_CAPTION_TYPE2_LEFT = 19;   // not present: no printer passes type 2
constexpr WORD IDS_CAPTION_TYPE2_RIGHT = 20;  // not present
constexpr WORD IDS_CAPTION_OTHER_LEFT = 22;   // not present
constexpr WORD IDS_CAPTION_OTHER_RIGHT = 23;  // not present
constexpr WORD IDS_NO_FONTS = 24;
constexpr WORD IDS_POINTS = 25;
constexpr WORD IDS_BOLD = 26;
constexpr WORD IDS_ITALIC = 27;
constexpr WORD IDS_PORTRAIT = 28;
constexpr WORD IDS_LANDSCAPE = 29;
constexpr WORD IDS_ID_IS = 30;
constexpr WORD IDS_KEY_SOFTFONT = 31;
constexpr WORD IDS_WORD_PACKAGE = 32;
constexpr WORD IDS_WORD_FAMILY = 33;
constexpr WORD IDS_WORD_DRIVE = 34;
constexpr WORD IDS_WORD_PORTRAIT = 35;
constexpr WORD IDS_WORD_LANDSCAPE = 36;
constexpr WORD IDS_NO_NAME = 37;
constexpr WORD IDS_PATTERN_LBL = 42;
constexpr WORD IDS_PATTERN_ALL = 43;
constexpr WORD IDS_CLOSE_DRIVE = 44;
constexpr WORD IDS_ADD_FONTS_BUTTON = 45;
constexpr WORD IDS_ADD_BUTTON = 46;
constexpr WORD IDS_MOVE_BUTTON = 47;
constexpr WORD IDS_SOURCE_CAPTION = 48;
constexpr WORD IDS_COPY_PORT_BUTTON = 50;
constexpr WORD IDS_SCANNING_SOFT_FONTS = 51;
constexpr WORD IDS_END_COPY_PORT_BUTTON = 52;
constexpr WORD IDS_CARTRIDGE_ONLY = 53;
constexpr WORD IDS_CANCEL_BUTTON = 54;
constexpr WORD IDS_EXIT_BUTTON = 55;
constexpr WORD IDS_READY_FOR_INSTALLATION = 56;
constexpr WORD IDS_SECTION_FONTS = 57;
constexpr WORD IDS_TITLE = 58;
constexpr WORD IDS_QUESTION_MARK = 59;
constexpr WORD IDS_KEY_SOFTFONTS = 60;
// Shares its value with the next name and serves as the base of the range: offset 0 is 61, and
// offset 10 is 71, IDS_PARSE_ORIENTATION. Reordering the entries would attach the wrong text to an
// offset. The two names cannot both be case labels in one switch.
constexpr WORD IDS_PARSE_FIRST = 61;          // 61 to 79: directory-file errors
constexpr WORD IDS_PARSE_STRING_OUTSIDE_FAMILY = 61;
constexpr WORD IDS_PARSE_RESERVED_WORD = 62;
constexpr WORD IDS_PARSE_LOGICAL_DRIVE = 63;
constexpr WORD IDS_PARSE_EQUAL_SIGN = 64;
constexpr WORD IDS_PARSE_LBL_NAME = 65;
constexpr WORD IDS_PARSE_COMMA = 66;
constexpr WORD IDS_PARSE_DESCRIPTION = 67;
constexpr WORD IDS_PARSE_TOO_MANY_DRIVES = 68;
constexpr WORD IDS_PARSE_UNMATCHED_CLOSE = 69;
constexpr WORD IDS_PARSE_STRING_TOO_BIG = 70;
constexpr WORD IDS_PARSE_ORIENTATION = 71;
constexpr WORD IDS_PARSE_DOWNLOAD_FILE = 72;
constexpr WORD IDS_PARSE_TWO_DRIVES = 73;
constexpr WORD IDS_PARSE_PFM_FILE = 74;
constexpr WORD IDS_PARSE_UNMATCHED_QUOTE = 75;
// Named without PARSE but still inside the range 61 to 79, so it has to keep its place for the
// offsets after it to stay right.
constexpr WORD IDS_OUT_OF_MEMORY = 76;
constexpr WORD IDS_PARSE_NO_MEMORY = 77;
constexpr WORD IDS_PARSE_OPEN_BRACE = 78;
constexpr WORD IDS_PARSE_MISSING_CLOSE = 79;
constexpr WORD IDS_PARSE_LINE = 80;
constexpr WORD IDS_PARSE_AROUND_CHAR = 81;
constexpr WORD IDS_PARSE_AROUND_LAST = 82;
constexpr WORD IDS_PARSE_ERRORS_WRITTEN = 83;
// These ids, like IDS_PARSE_PCM_FILE at 89, have PARSE names but lie beyond 79, so a test for the
// range 61 to 79 does not cover them.
constexpr WORD IDS_PARSE_ASPECT_WIDTH = 84;
constexpr WORD IDS_PARSE_ASPECT_HEIGHT = 85;
constexpr WORD IDS_PARSE_SCREEN_FONT = 86;
constexpr WORD IDS_PARSE_DRIVE_ID = 87;
constexpr WORD IDS_WORD_CARTRIDGE = 88;
constexpr WORD IDS_PARSE_PCM_FILE = 89;
constexpr WORD IDS_KEY_CARTRIDGE = 90;
constexpr WORD IDS_FONTS_ADDED = 91;
constexpr WORD IDS_FONTS_REMOVED = 92;
// Splits the results of font operations: added and removed are 91 and 92, while moved, copied and
// edited are 94 to 96. An index across all five would land on this string.
constexpr WORD IDS_PFM_DEVICE = 93;
constexpr WORD IDS_FONTS_MOVED = 94;
constexpr WORD IDS_FONTS_COPIED = 95;
constexpr WORD IDS_FONTS_EDITED = 96;
constexpr WORD IDS_NO_COMPATIBLE_FONTS = 97;
constexpr WORD IDS_NO_SUCH_DIRECTORY = 98;
constexpr WORD IDS_AUTOFONT_FILES = 99;
// From here to 115 the string ids repeat numbers of the main dialog's controls; 100 is also
// IDC_LEFT_CAPTION. A number alone does not tell which of the two is meant.
constexpr WORD IDS_FILE_SFINSTAL_DIR = 100;
constexpr WORD IDS_DRIVE_A_ROOT = 101;
constexpr WORD IDS_FILE_FINSTALL_DIR = 102;
constexpr WORD IDS_FILE_FINSTALL_ERR = 103;
constexpr WORD IDS_INVALID_FILE_DRIVE = 104;
constexpr WORD IDS_ENTER_PATH = 105;
constexpr WORD IDS_ENTER_DIRFILE = 106;
constexpr WORD IDS_ENTER_ERROR_FILE = 107;
constexpr WORD IDS_KEY_SFDIR = 108;
constexpr WORD IDS_DEFAULT_FONT_DIR = 109;
constexpr WORD IDS_CREATE_DIRECTORY = 110;
constexpr WORD IDS_CANNOT_CREATE_DIRECTORY = 111;
constexpr WORD IDS_COMPLETE_PATH = 112;
constexpr WORD IDS_CANNOT_ADD_FILE = 113;
constexpr WORD IDS_PFM_FAILED = 114;
constexpr WORD IDS_CARTRIDGE_MARK = 115;
constexpr WORD IDS_TYPEFACE_MARK = 116;
constexpr WORD IDS_CHANGE_DISKS = 117;
constexpr WORD IDS_PLEASE_INSERT = 118;
// The A and B texts are neighbours, so 119 plus a zero-based drive number gives the right one for
// drives 0 and 1 only; 2 would give IDS_FILE_NOT_COPIED.
constexpr WORD IDS_INTO_DRIVE_A = 119;
constexpr WORD IDS_INTO_DRIVE_B = 120;
constexpr WORD IDS_FILE_NOT_COPIED = 121;
constexpr WORD IDS_CANNOT_FIND = 122;
constexpr WORD IDS_CANNOT_WRITE = 123;
constexpr WORD IDS_ADDING = 124;
constexpr WORD IDS_BUILDING_PFM = 125;
constexpr WORD IDS_SCANNING = 126;
constexpr WORD IDS_REMOVING = 127;
constexpr WORD IDS_REPLACE_FONTS = 128;
constexpr WORD IDS_NO_DISK_SPACE = 129;
constexpr WORD IDS_THE_DISK_WITH = 130;
constexpr WORD IDS_REMOVE_FONTS = 131;
constexpr WORD IDS_REMOVE_FILES = 132;
constexpr WORD IDS_INSTALLING_SOURCE_FONT = 133;
constexpr WORD IDS_BUILDING_SCALABLE = 134;
constexpr WORD IDS_TYPEFACE_FILE_ERROR = 135;
constexpr WORD IDS_TYPEFACE_NOT_INSTALLED = 136;
constexpr WORD IDS_SCALABLE_NOT_BUILT = 137;
constexpr WORD IDS_SCALABLE_NOT_EDITABLE = 138;
constexpr WORD IDS_ADD_FONTS_HINT = 139;
constexpr WORD IDS_SCREEN_CLASSIFICATION = 141;
constexpr WORD IDS_ASPECT_RATIO = 142;
constexpr WORD IDS_TYPE_IS = 143;
constexpr WORD IDS_SCREEN_CGA = 144;
constexpr WORD IDS_SCREEN_EGA = 145;
constexpr WORD IDS_SCREEN_SQUARE = 146;
constexpr WORD IDS_SCREEN_UNKNOWN = 147;
constexpr WORD IDS_AUTOFONT_INSTALLING = 148;
constexpr WORD IDS_READING = 149;
constexpr WORD IDS_WRITING = 150;
// From here to 250 the strings step around the control ids, for example 161, 171 to 185, 237 and
// 248. A free-looking number in this stretch may already belong to a control.
constexpr WORD IDS_FILE = 154;
constexpr WORD IDS_FILE_NOT_FOUND = 155;
constexpr WORD IDS_CANNOT_COPY_PORTS = 162;
constexpr WORD IDS_NO_OTHER_PORTS = 163;
constexpr WORD IDS_SECTION_PORTS = 164;
constexpr WORD IDS_MOVING = 165;
constexpr WORD IDS_COPYING = 166;
constexpr WORD IDS_EDITING = 167;
constexpr WORD IDS_INVALID_ID = 186;
constexpr WORD IDS_ID_ABOVE_ZERO = 187;
constexpr WORD IDS_MISSING_FACE = 188;
constexpr WORD IDS_ENTER_FACE = 189;
constexpr WORD IDS_CANNOT_EDIT = 190;
constexpr WORD IDS_EDIT_NOT_WRITTEN = 191;
constexpr WORD IDS_KEY_SFDLBAT = 222;
constexpr WORD IDS_BATCH_ECHO = 223;
constexpr WORD IDS_BATCH_COPY = 224;
constexpr WORD IDS_BATCH_ERASE = 225;
constexpr WORD IDS_BATCH_BINARY = 226;
constexpr WORD IDS_BATCH_ASCII = 227;
constexpr WORD IDS_BATCH_COMMAND = 228;
constexpr WORD IDS_BATCH_REM = 229;
constexpr WORD IDS_TEMP_FILE_1 = 230;
constexpr WORD IDS_TEMP_FILE_2 = 231;
constexpr WORD IDS_TEMP_FILE_3 = 232;
constexpr WORD IDS_DOWNLOAD_LIST_HEADER = 233;
constexpr WORD IDS_BATCH_HEADER = 234;
constexpr WORD IDS_AUTOEXEC_PATH = 235;
constexpr WORD IDS_KEY_SFDLSTYLE = 236;
constexpr WORD IDS_AUTOEXEC_PROTECTED = 238;
constexpr WORD IDS_NO_STARTUP_DOWNLOAD = 239;
constexpr WORD IDS_DOWNLOAD_JOB_TITLE = 240;
constexpr WORD IDS_PROCESSING = 241;
constexpr WORD IDS_AUTOEXEC_REMARK = 242;
// The batch-file texts are not one run: 223 to 229 hold most of them, 234 the header, and these
// two follow the download texts.
constexpr WORD IDS_BATCH_IF_ERRORLEVEL = 243;
constexpr WORD IDS_BATCH_NODOWNLOAD_LABEL = 244;
constexpr WORD IDS_YES_NO_PROGRAM = 245;
constexpr WORD IDS_DIRFILE_FAMILY = 246;
constexpr WORD IDS_DIRFILE_NOT_BUILT = 247;
constexpr WORD IDS_REPLACE_DIRFILE = 249;
constexpr WORD IDS_DIRFILE_CARTRIDGE = 250;
constexpr WORD IDS_KEY_TYPDIR = 255;
// From this id on the values no longer fit in a byte, so string ids have to be passed as WORD
// throughout.
constexpr WORD IDS_DEFAULT_TYPEFACE_DIR = 256;
constexpr WORD IDS_FILES_FOR_PORT = 261;
constexpr WORD IDS_DRIVE = 262;
constexpr WORD IDS_DRIVE_INVALID = 263;
constexpr WORD IDS_SET_MATH8 = 301;
constexpr WORD IDS_SET_PI_FONT = 302;
constexpr WORD IDS_SET_LINEDRAW = 303;
constexpr WORD IDS_SET_PC_LINE = 304;
// The last number before the typeface base: a sixth set at 306 would take the string of typeface
// 0. Typeface numbers are bounded too, since n = 270 gives 576, the first entry of the symbol-set
// list; n has to stay at 269 or below.
constexpr WORD IDS_SET_US_LEGAL = 305;
// 306 + n: PCL typeface n as "<family letter>,<face name>"; not every n has one
constexpr WORD IDS_TYPEFACE_BASE = 306;
// 576 to 598: the symbol-set list of dialog 21, in order
constexpr WORD IDS_SYMBOL_SET_FIRST = 576;
// Inclusive, so the list has 598 - 576 + 1 = 23 entries and a loop has to run through this id. Row
// i, counted from 0, is string 576 + i, up to i = 22. When the list grows, this bound has to move
// with it, or the new rows are left out.
constexpr WORD IDS_SYMBOL_SET_LAST = 598;

#ifndef RC_INVOKED
}  // namespace feldlex
#endif
