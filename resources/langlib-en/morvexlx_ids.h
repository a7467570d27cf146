// Resource ids of the driver's language library MORVEXLX.DLL: its dialog
// templates, their control ids, the settings frame's accelerator table and
// icon. The library's scripts, the driver and the tests include this one
// header, so an id cannot drift between them.
//
// The resource compiler reads it too (one `constexpr TYPE NAME = value;` per
// line, values from numbers and earlier names).
#pragma once

#ifndef RC_INVOKED
#include "platform/kernel/types.h"

namespace morvexlx {
using win::WORD;
#endif

// ---- dialog templates ----
constexpr WORD DLG_FONT_PROGRESS = 9;      // font list progress (no buttons, no owner)
constexpr WORD DLG_USER_PAPER = 21;        // user paper size
constexpr WORD DLG_SETUP_FRAME = 5101;     // the Windows 3.1 tabbed frame
constexpr WORD DLG_PAGE1_31 = 5102;        // paper page, Windows 3.1
constexpr WORD DLG_PAGE2_31 = 5103;        // graphics page, Windows 3.1
constexpr WORD DLG_PAGE3_31 = 5104;        // device page, Windows 3.1
constexpr WORD DLG_FREE_SCALE = 5105;      // free percentage
constexpr WORD DLG_COLOUR_ADJUST = 5106;   // colour adjustment
constexpr WORD DLG_CONTROL_OPTIONS = 5108; // printer control options
constexpr WORD DLG_PAGE1_95 = 5109;        // paper page, Windows 95
constexpr WORD DLG_PAGE2_95 = 5110;        // graphics page, Windows 95
constexpr WORD DLG_PAGE3_95 = 5111;        // device page, Windows 95
constexpr WORD DLG_PAGE1_95_DBCS = 5112;   // paper page, Windows 95 with a double-byte system
constexpr WORD DLG_ABOUT = 5113;
constexpr WORD DLG_CARTRIDGES = 5115;      // cartridges, soft fonts and overlays
constexpr WORD DLG_PAGE4_31 = 5116;        // duplex page, Windows 3.1
constexpr WORD DLG_PAGE4_95 = 5117;        // duplex page, Windows 95
constexpr WORD DLG_LOCK = 5118;            // administrator lock
constexpr WORD DLG_NEW_PASSWORD = 5119;
constexpr WORD DLG_REINSERT_FIRST = 5120;  // re-insertion prompts 5120 to 5124
constexpr WORD DLG_REINSERT_LAST = 5124;
constexpr WORD DLG_ONE_COLOUR = 5130;      // one-colour mode
constexpr WORD DLG_PROMPT = 32000;         // generic prompt

constexpr WORD ACC_SETUP_FRAME = 5199;     // accelerators of the Windows 3.1 frame
constexpr WORD ICON_DRIVER = 1;            // the property sheet's icon

// ---- ids every settings dialog shares ----
constexpr WORD IDC_HINT = 65;              // the hint line
constexpr WORD IDC_HINT_NOTICE = 91;       // command: a control got the focus or the mouse
constexpr WORD CMD_PAGE_DEFAULT = 12000;   // command: a page resets its controls

// ---- 5101: the frame ----
constexpr WORD IDC_FRAME_OK = 10000;
constexpr WORD IDC_FRAME_CANCEL = 10001;
constexpr WORD IDC_FRAME_DEFAULT = 10002;
constexpr WORD IDC_FRAME_HELP = 10003;
constexpr WORD IDC_FRAME_ABOUT = 10004;
constexpr WORD IDC_TAB_PAPER = 10005;      // tab commands 10005 to 10008
constexpr WORD IDC_TAB_GRAPHICS = 10006;
constexpr WORD IDC_TAB_DEVICE = 10007;
constexpr WORD IDC_TAB_DUPLEX = 10008;
constexpr WORD CMD_NEXT_TAB = 10010;       // accelerators: the tab after the current one (cyclic)
constexpr WORD CMD_PREVIOUS_TAB = 10011;   // and the one before it

// ---- 5102, 5109, 5112: paper page ----
constexpr WORD IDC_P1_GESTURE = 10100;
constexpr WORD IDC_P1_PAPER = 10101;
constexpr WORD IDC_P1_PAPER_PIC = 10102;
constexpr WORD IDC_P1_DESCRIPTION = 10103;
constexpr WORD IDC_P1_PAPER_GROUP = 10104;
constexpr WORD IDC_P1_PORTRAIT = 10105;
constexpr WORD IDC_P1_LANDSCAPE = 10106;
constexpr WORD IDC_P1_ORIENT_GROUP = 10107;
constexpr WORD IDC_P1_COPIES = 10108;
constexpr WORD IDC_P1_COLLATE = 10109;
constexpr WORD IDC_P1_MANUAL_DUPLEX = 10110;
constexpr WORD IDC_P1_COPIES_PIC = 10111;
constexpr WORD IDC_P1_COPIES_GROUP = 10112;
constexpr WORD IDC_P1_LAYOUT1 = 10113;
constexpr WORD IDC_P1_LAYOUT2 = 10114;
constexpr WORD IDC_P1_LAYOUT4 = 10115;
constexpr WORD IDC_P1_SCALE_LABEL = 10116;
constexpr WORD IDC_P1_SCALING = 10117;
constexpr WORD IDC_P1_SOURCE_GROUP = 10118;
constexpr WORD IDC_P1_SOURCE1 = 10119;
constexpr WORD IDC_P1_SOURCE2 = 10120;
constexpr WORD IDC_P1_SOURCE3 = 10121;
constexpr WORD IDC_P1_SOURCE4 = 10122;
constexpr WORD IDC_P1_COPIES_SPIN = 10123;
constexpr WORD IDC_P1_TAB1 = 10124;
constexpr WORD IDC_P1_TAB2 = 10125;
constexpr WORD IDC_P1_TAB3 = 10126;
constexpr WORD IDC_P1_OK = 10127;
constexpr WORD IDC_P1_CANCEL = 10128;
constexpr WORD IDC_P1_DEFAULT = 10129;
constexpr WORD IDC_P1_HELP = 10130;
constexpr WORD IDC_P1_ABOUT = 10131;
constexpr WORD IDC_P1_SOURCE3_LABEL = 10134;
constexpr WORD IDC_P1_SOURCE4_LABEL = 10135;
constexpr WORD IDC_P1_MEDIA = 10136;
constexpr WORD IDC_P1_TAB4 = 10137;

// ---- 5103, 5110: graphics page ----
constexpr WORD IDC_P2_QUALITY_GROUP = 10200;
constexpr WORD IDC_P2_QUALITY1 = 10201;
constexpr WORD IDC_P2_QUALITY2 = 10202;
constexpr WORD IDC_P2_QUALITY3 = 10203;
constexpr WORD IDC_P2_QUALITY_PIC = 10204;
constexpr WORD IDC_P2_RESOLUTION_LABEL = 10207;
constexpr WORD IDC_P2_RESOLUTION = 10208;
constexpr WORD IDC_P2_COLOUR_GROUP = 10209;
constexpr WORD IDC_P2_COLOUR = 10210;
constexpr WORD IDC_P2_MONO = 10211;
constexpr WORD IDC_P2_MODE_LABEL1 = 10212;
constexpr WORD IDC_P2_MODE_LABEL2 = 10213;
constexpr WORD IDC_P2_MODE_LABEL3 = 10214;
constexpr WORD IDC_P2_MODE_LABEL4 = 10215;
constexpr WORD IDC_P2_MODE_STANDARD = 10216;
constexpr WORD IDC_P2_MODE_CUSTOM = 10217;
constexpr WORD IDC_P2_MODE_PRESET = 10218;
constexpr WORD IDC_P2_MODE_GROUP = 10219;
constexpr WORD IDC_P2_ADJUST = 10220;
constexpr WORD IDC_P2_TAB1 = 10221;
constexpr WORD IDC_P2_TAB2 = 10222;
constexpr WORD IDC_P2_TAB3 = 10223;
constexpr WORD IDC_P2_OK = 10224;
constexpr WORD IDC_P2_CANCEL = 10225;
constexpr WORD IDC_P2_DEFAULT = 10226;
constexpr WORD IDC_P2_HELP = 10227;
constexpr WORD IDC_P2_ABOUT = 10228;
constexpr WORD IDC_P2_TONER_OFF = 10230;
constexpr WORD IDC_P2_TONER_SAVE = 10231;
constexpr WORD IDC_P2_TONER_MORE = 10232;
constexpr WORD IDC_P2_QUALITY4 = 10233;
constexpr WORD IDC_P2_STANDARD_LABEL = 10234;
constexpr WORD IDC_P2_CUSTOM_LABEL = 10235;
constexpr WORD IDC_P2_PRESET_LABEL = 10236;
constexpr WORD IDC_P2_TONER_GROUP = 10237;
constexpr WORD IDC_P2_TAB4 = 10238;
constexpr WORD IDC_P2_ONE_COLOUR = 10240;
constexpr WORD IDC_P2_ONE_COLOUR_TEXT = 10242;
constexpr WORD IDC_P2_ONE_COLOUR_MODE = 10243;
constexpr WORD IDC_P2_SCREENING = 10138;
constexpr WORD IDC_P2_SPECIAL_COLOUR = 10139;
constexpr WORD IDC_P2_NOTE = 10908;
constexpr WORD IDC_P2_SCREENING_GROUP = 10909;

// ---- 5104, 5111: device page ----
constexpr WORD IDC_P3_READBACK = 10300;
constexpr WORD IDC_P3_LABEL1 = 10301;
constexpr WORD IDC_P3_LABEL2 = 10302;
constexpr WORD IDC_P3_LABEL3 = 10303;
constexpr WORD IDC_P3_WAKE_MINUTES = 10304;
constexpr WORD IDC_P3_WAKE_SPIN = 10305;
constexpr WORD IDC_P3_SLEEP = 10306;
constexpr WORD IDC_P3_SLEEP_MINUTES = 10307;
constexpr WORD IDC_P3_SLEEP_SPIN = 10308;
constexpr WORD IDC_P3_MAINT_GROUP = 10309;
constexpr WORD IDC_P3_MAINT1 = 10310;
constexpr WORD IDC_P3_MAINT2 = 10311;
constexpr WORD IDC_P3_TOOLS_GROUP = 10312;
constexpr WORD IDC_P3_MAINT3 = 10313;
constexpr WORD IDC_P3_MAINT4 = 10314;
constexpr WORD IDC_P3_MAINT5 = 10315;
constexpr WORD IDC_P3_SEND = 10316;
constexpr WORD IDC_P3_GESTURE = 10317;
constexpr WORD IDC_P3_LABEL4 = 10318;
constexpr WORD IDC_P3_LABEL5 = 10319;
constexpr WORD IDC_P3_TAB1 = 10320;
constexpr WORD IDC_P3_TAB2 = 10321;
constexpr WORD IDC_P3_TAB3 = 10322;
constexpr WORD IDC_P3_OK = 10323;
constexpr WORD IDC_P3_CANCEL = 10324;
constexpr WORD IDC_P3_DEFAULT = 10325;
constexpr WORD IDC_P3_HELP = 10326;
constexpr WORD IDC_P3_ABOUT = 10327;
constexpr WORD IDC_P3_PIC_LABEL1 = 10328;   // labels of the five maintenance pictures
constexpr WORD IDC_P3_PIC_LABEL5 = 10332;
constexpr WORD IDC_P3_LEARN = 10333;
constexpr WORD IDC_P3_CARTRIDGES = 10334;
constexpr WORD IDC_P3_TAB4 = 10335;
constexpr WORD IDC_P3_LOCK = 10336;

// ---- 5116, 5117: duplex page ----
constexpr WORD IDC_P4_MARGIN_LABEL = 102;
constexpr WORD IDC_P4_MARGIN_UNIT = 103;
constexpr WORD IDC_P4_MARGIN = 119;
constexpr WORD IDC_P4_MARGIN_WIDTH = 121;
constexpr WORD IDC_P4_DUPLEX = 140;
constexpr WORD IDC_P4_BINDING1 = 142;       // binding pictures 142 to 147
constexpr WORD IDC_P4_BINDING6 = 147;
constexpr WORD IDC_P4_MARGIN_GROUP = 154;
constexpr WORD IDC_P4_BANNER = 10800;
constexpr WORD IDC_P4_BINDING_GROUP = 10805;
constexpr WORD IDC_P4_TAB1 = 10816;
constexpr WORD IDC_P4_TAB2 = 10817;
constexpr WORD IDC_P4_TAB3 = 10818;
constexpr WORD IDC_P4_OK = 10819;
constexpr WORD IDC_P4_CANCEL = 10820;
constexpr WORD IDC_P4_DEFAULT = 10821;
constexpr WORD IDC_P4_HELP = 10822;
constexpr WORD IDC_P4_ABOUT = 10823;
constexpr WORD IDC_P4_TAB4 = 10824;
constexpr WORD IDC_P4_MM = 10830;
constexpr WORD IDC_P4_INCH = 10831;

// ---- 5105: free percentage ----
constexpr WORD IDC_FS_DEFAULT = 10400;
constexpr WORD IDC_FS_HELP = 10401;
constexpr WORD IDC_FS_PERCENT = 10410;
constexpr WORD IDC_FS_SPIN = 10411;
constexpr WORD IDC_FS_LABEL = 10412;

// ---- 5106: colour adjustment ----
constexpr WORD IDC_CA_OK = 10500;
constexpr WORD IDC_CA_CANCEL = 10501;
constexpr WORD IDC_CA_DEFAULT = 10502;
constexpr WORD IDC_CA_HELP = 10503;
constexpr WORD IDC_CA_PREVIEW = 10504;
constexpr WORD IDC_CA_HALFTONE_GROUP = 10505;
constexpr WORD IDC_CA_HALFTONE1 = 10506;
constexpr WORD IDC_CA_HALFTONE2 = 10507;
constexpr WORD IDC_CA_CHECK1 = 10509;
constexpr WORD IDC_CA_CHECK2 = 10510;
constexpr WORD IDC_CA_PREVIEW_GROUP = 10511;
constexpr WORD IDC_CA_RENDER1 = 10512;
constexpr WORD IDC_CA_RENDER2 = 10513;
constexpr WORD IDC_CA_RENDER3 = 10515;
constexpr WORD IDC_CA_SLIDER_GROUP = 10517;
constexpr WORD IDC_CA_SLIDER1 = 10518;      // scroll bars 10518 to 10526 (even),
constexpr WORD IDC_CA_SLIDER5 = 10526;      // their labels 10519 to 10527 (odd)
constexpr WORD IDC_CA_REF1 = 10529;
constexpr WORD IDC_CA_REF1_TEXT = 10530;
constexpr WORD IDC_CA_REF2 = 10531;
constexpr WORD IDC_CA_REF2_TEXT = 10532;
constexpr WORD IDC_CA_NUMBER1 = 10534;      // number statics 10534 to 10538
constexpr WORD IDC_CA_NUMBER5 = 10538;
constexpr WORD IDC_CA_ABOUT = 10539;
constexpr WORD IDC_CA_HALFTONE3 = 10540;
constexpr WORD IDC_CA_MONO1 = 10541;        // disabled in monochrome, with 10530 and 10532
constexpr WORD IDC_CA_MONO3 = 10543;
constexpr WORD IDC_CA_PANEL = 10544;
constexpr WORD IDC_CA_RET = 10546;

// ---- 5108: control options ----
constexpr WORD IDC_CO_MEMORY_LABEL = 48;
constexpr WORD IDC_CO_OK = 10700;
constexpr WORD IDC_CO_CANCEL = 10701;
constexpr WORD IDC_CO_DEFAULT = 10702;
constexpr WORD IDC_CO_HELP = 10703;
constexpr WORD IDC_CO_GROUP = 10704;
constexpr WORD IDC_CO_LIST1 = 10705;
constexpr WORD IDC_CO_MEMORY = 10706;
constexpr WORD IDC_CO_MEMORY_SPIN = 10707;
constexpr WORD IDC_CO_LABEL1 = 10708;
constexpr WORD IDC_CO_LIST2 = 10709;
constexpr WORD IDC_CO_LIST3 = 10710;
constexpr WORD IDC_CO_LABEL2 = 10711;
constexpr WORD IDC_CO_LIST4 = 10712;
constexpr WORD IDC_CO_CHECK = 10713;

// ---- 5113: About ----
constexpr WORD IDC_AB_NAME = 10801;
constexpr WORD IDC_AB_COPYRIGHT = 10802;

// ---- 5115: cartridges, soft fonts and overlays ----
constexpr WORD IDC_CT_FONTS = 10;
constexpr WORD IDC_CT_HELP = 13;
constexpr WORD IDC_CT_DEFAULT = 16;
constexpr WORD IDC_CT_LIST_LABEL = 31;
constexpr WORD IDC_CT_OVERLAY_LABEL = 66;
constexpr WORD IDC_CT_OVERLAY = 67;
constexpr WORD IDC_CT_LIST = 89;
constexpr WORD IDC_CT_OVERLAY_FILE = 161;
constexpr WORD IDC_CT_CHECK1 = 162;
constexpr WORD IDC_CT_RADIO1 = 163;
constexpr WORD IDC_CT_RADIO2 = 164;
constexpr WORD IDC_CT_CHECK2 = 165;
constexpr WORD IDC_CT_RADIO3 = 166;
constexpr WORD IDC_CT_RADIO4 = 167;
constexpr WORD IDC_CT_EDIT = 168;
constexpr WORD IDC_CT_FILE_LABEL = 169;
constexpr WORD IDC_CT_FONTS_LABEL = 202;

// ---- 5118, 5119: administrator lock and new password ----
constexpr WORD IDC_LK_CHECK1 = 10900;
constexpr WORD IDC_LK_CHECK2 = 10901;
constexpr WORD IDC_LK_CHECK3 = 10902;
constexpr WORD IDC_LK_PASSWORD = 10903;
constexpr WORD IDC_LK_BUTTON1 = 10904;
constexpr WORD IDC_LK_BUTTON2 = 10905;
constexpr WORD IDC_NP_PASSWORD = 10906;
constexpr WORD IDC_NP_CONFIRM = 10907;

// ---- 5120 to 5124, 5130, 32000: prompts ----
constexpr WORD IDC_RI_PIC_FIRST = 10825;    // 10825 to 10829, one per prompt
constexpr WORD IDC_OC_MODE3 = 10245;
constexpr WORD IDC_OC_MODE4 = 10246;
constexpr WORD IDC_OC_MODE5 = 10247;
constexpr WORD IDC_PR_TEXT = 32001;

// ---- 21: user paper size ----
constexpr WORD IDC_UP_UNIT_GROUP = 99;
constexpr WORD IDC_UP_MM = 100;
constexpr WORD IDC_UP_INCH = 101;
constexpr WORD IDC_UP_WIDTH_MIN = 102;
constexpr WORD IDC_UP_WIDTH_MAX = 103;
constexpr WORD IDC_UP_LENGTH_MIN = 104;
constexpr WORD IDC_UP_LENGTH_MAX = 105;
constexpr WORD IDC_UP_WIDTH = 106;
constexpr WORD IDC_UP_LENGTH = 107;
constexpr WORD IDC_UP_NAME = 108;
constexpr WORD IDC_UP_NAME_GROUP = 109;
constexpr WORD IDC_UP_SAVE = 110;
constexpr WORD IDC_UP_DELETE = 111;

#ifndef RC_INVOKED
}  // namespace morvexlx
#endif
