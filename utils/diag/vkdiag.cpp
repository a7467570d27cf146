/*
 * Runs printer port diagnostics from a dialog window and collects the results in a report. WINMAIN
 * creates one Program per instance, and MAINDLGPROC passes the window's commands to OnCommand,
 * which runs the checks. In the automatic run a step posts the command of the next one: versions
 * and memory, port driver, device identification, INI copies, editor. Identification works from
 * timer ticks, one port at a time, driven by the bits in Program::ports. A port claimed from the
 * port driver has to be released again, and the driver's version must be known before the ports
 * are checked.
 */
#include "utils/diag/vkdiag.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"
#include "platform/parport/parport.h"
#include "platform/user/user.h"
#include "platform/ver/ver.h"
#include "utils/diag/inireader.h"
#include "utils/diag/vkdiag_ids.h"
#include "vpdif/vpdif.h"

namespace vkdiag {

namespace {

using namespace win;

constexpr UINT16 kTimerAuto = 98;    // device identification, automatic
constexpr UINT16 kTimerManual = 99;  // device identification with boxes
constexpr UINT16 kTimerStatus = 1;   // the status dialog's reads
// Set in Program::ports while a port waits for its device identification or is going through it.
constexpr BYTE kPending = 0x01;
// Set while this program's callback is hooked for the port; Release clears it.
constexpr BYTE kClaimed = 0x80;
constexpr int kPorts = 3;
constexpr std::size_t kDirMax = 144;

// Failed makes Write and WriteKey give up at once. A direct call of CreateReport, as in OnGo,
// tries again and can lead back to Opened.
enum class ReportState { NotOpened, Opened, Failed };

// One instance of the program: its data segment.
struct Program {
    HINSTANCE instance = 0;
    HWND hwnd = 0;
    bool manual = false;
    bool win95 = false;
    INT16 idCheckNum = 100;
    INT16 idCheckTimer = 100;
    INT16 statusTimer = 5;
    std::string windir, sysdir;
    std::string report;
    ReportState state = ReportState::NotOpened;
    // Holds back the report and the state line, not the message boxes; those follow the arguments
    // of the checks. Whoever sets it restores the earlier value.
    bool quiet = false;
    DWORD version = 0;  // the port driver's version pair; 0 until a valid identification
    // The port claimed last, or the one picked in PRNSETDLGPROC; FillPortList preselects it.
    int current = 1;
    // Indexed by port number 1 to 3, so element 0 stays unused.
    BYTE ports[kPorts + 1] = {};
    INT16 remaining = 0;
    int reading = 0;  // readings of the current port so far
    bool consistent = true;
    // Set by OnCommand during identification and acted on at the next timer tick.
    int stop = 0;  // 1 Exit, 2 Cancel
    // True during the automatic run: a finished step then posts the next command instead of
    // clearing the state line.
    bool chain = false;
    int prevCount = 0;
    BYTE prev[kDeviceIdBuffer] = {};
    int bar = 0;
    int statusPort = 1;
    vpdif::VpdClient client;
};

std::map<HINSTANCE, std::unique_ptr<Program>>& programs() {
    static std::map<HINSTANCE, std::unique_ptr<Program>> all;
    return all;
}

// Finds the Program of the running task, so the window procedures need no pointer of their own.
// Without an entry they get a shared default Program rather than a null reference.
Program& P() {
    auto& all = programs();
    auto it = all.find(GetTaskInstance(GetCurrentTask()));
    if (it == all.end()) {
        static Program none;
        return none;
    }
    return *it->second;
}

std::string S(const Program& p, UINT16 id) {
    char text[256] = {};
    LoadString(p.instance, id, text, sizeof text);
    return text;
}
// A text whose last character is the port digit ("Status for LPT1").
std::string SP(const Program& p, UINT16 id, int port) {
    std::string t = S(p, id);
    if (!t.empty()) t.back() = static_cast<char>('0' + port);
    return t;
}
// Device(1) is "LPT1:". OpenComm is given the first four characters, without the colon.
std::string Device(int port) { return std::string("LPT") + static_cast<char>('0' + port) + ":"; }

void SetState(Program& p, const std::string& text) { SetDlgItemText(p.hwnd, IDC_STATE, text.c_str()); }
void SetState(Program& p, UINT16 id) { SetState(p, id ? S(p, id) : std::string()); }

INT16 Box(const Program& p, const std::string& text, const std::string& caption, UINT16 style = MB_OK) {
    return MessageBox(p.hwnd, text.c_str(), caption.c_str(), style);
}

// ---- the report ----

bool CreateReport(Program& p) {
    // Creating empties a file that is already there. The handle is closed at once because Write
    // opens the report anew for its text, and the profile writer works on the file by name.
    const HFILE f = _lcreat(p.report.c_str(), 0);
    if (f == HFILE_ERROR) {
        p.state = ReportState::Failed;
        return false;
    }
    _lclose(f);
    p.state = ReportState::Opened;
    return true;
}

// Appends text; the first write of a run creates the file. False when the
// report cannot be written (nothing more is tried once creating it failed).
bool Write(Program& p, const std::string& text) {
    // A held-back write counts as done, so callers do not report a failure.
    if (p.quiet) return true;
    if (p.state == ReportState::Failed) return false;
    if (p.state == ReportState::NotOpened && !CreateReport(p)) return false;
    const HFILE f = _lopen(p.report.c_str(), OF_WRITE);
    if (f == HFILE_ERROR) return false;
    // The file opens at its start; without this step the text would overwrite the beginning of the
    // report.
    _llseek(f, 0, 2);
    const bool ok = files::write(f, text.data(), static_cast<std::uint32_t>(text.size())) ==
                    static_cast<std::int64_t>(text.size());
    _lclose(f);
    return ok;
}

// A key of a port's section, placed by the profile writer.
void WriteKey(Program& p, int port, UINT16 key, const std::string& value) {
    if (p.quiet || p.state == ReportState::Failed) return;
    if (p.state == ReportState::NotOpened && !CreateReport(p)) return;
    // Goes by section and key name, not by position: the line lands in the port's own section even
    // if Write has appended other sections since.
    WritePrivateProfileString(SP(p, IDS_SEC_STATUS, port).c_str(), S(p, key).c_str(), value.c_str(),
                              p.report.c_str());
}

std::string Version(const Program& p, const std::string& file) {
    const std::string v = FileVersionText((p.sysdir + "\\" + file).c_str());
    return v.empty() ? S(p, IDS_NODATA) : v;
}

// The result is cut at 511 characters, so texts of unknown length are joined with + outside the
// format, as the device identification does.
std::string Fmt(const char* format, ...) {
    char out[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    return out;
}

// Builds both sections in memory and appends them with a single write. The port driver's own file
// is listed only where win95 is set.
void WriteVersionsAndMemory(Program& p) {
    std::string t = "[" + S(p, IDS_SEC_VERSIONS) + "]\r\n";
    if (p.win95) t += "lpt.vxd=" + Version(p, "lpt.vxd") + "\r\n";
    t += "gdi.exe=" + Version(p, "gdi.exe") + "\r\n";
    t += "comm.drv=" + Version(p, "comm.drv") + "\r\n";
    t += S(p, IDS_KEY_DBCS) + "=" + S(p, GetSystemMetrics(SM_DBCSENABLED) ? IDS_YES : IDS_NO) + "\r\n\r\n";
    t += "[" + S(p, IDS_SEC_MEMORY) + "]\r\n" + S(p, IDS_KEY_FREERAM) + "=" + FreeRamText(FreeRamUnits()) + "\r\n";
    t += S(p, IDS_KEY_FREERES) + "=" + FreeResourceText(GetFreeSpace(0)) + "\r\n";
    t += Fmt("%s=%d%%\r\n", S(p, IDS_KEY_SYSRES).c_str(), GetFreeSystemResources(GFSR_SYSTEMRESOURCES));
    t += Fmt("%s=%d%%\r\n", S(p, IDS_KEY_GDIRES).c_str(), GetFreeSystemResources(GFSR_GDIRESOURCES));
    t += Fmt("%s=%d%%\r\n", S(p, IDS_KEY_USERRES).c_str(), GetFreeSystemResources(GFSR_USERRESOURCES));
    Write(p, t + "\r\n");
}

// ---- the port driver ----

void RECEIVE(void*) {}

// Clears the claimed bit alone; a pending mark stays, so a port can be released now and identified
// later.
void Release(Program& p, int port) {
    vpdif::RELEASEVXDOEMCALLBACK(p.client, &RECEIVE, static_cast<WORD>(port));
    p.ports[port] &= static_cast<BYTE>(~kClaimed);
}

// Used when identification is stopped and when the window goes, so no hook outlives the window.
void ReleaseAll(Program& p) {
    for (int n = 1; n <= kPorts; ++n)
        if (p.ports[n] & kClaimed) Release(p, n);
}

// A version of 0, meaning no valid port driver found so far, is below every version asked for, so
// the checks that depend on one are skipped.
bool AtLeast(const Program& p, const char* version) { return p.version >= VersionValue(version); }

// Asks the port driver for its version record and accepts it only if the name in it is the
// expected one. Then p.version is set and 1 returned; with another name or no record the result is
// 0 and p.version keeps its value. The key is written before the driver is called and its value
// afterwards, so the two writes have to stay in this order.
INT16 CheckVpdDriverVersion(Program& p, bool box) {
    if (!p.quiet) {
        SetState(p, IDS_VPDVERSION);
        Write(p, "[" + S(p, IDS_SEC_VPD) + "]\r\n" + S(p, IDS_KEY_VERSION) + "=");
    }
    BYTE record[vpdif::kOemVersionBuffer] = {};
    bool have = false;
    if (vpdif::GETVXDENTRYPOINT(p.client) == 0) {
        // Cleared before the call, so a first byte other than zero afterwards shows that the
        // driver filled in the record.
        record[0] = 0;
        vpdif::GETVXDOEMVERSION(p.client, record);
        have = record[0] != 0;
    }
    std::string shown;
    bool match = false;
    if (have) {
        std::size_t n = 0;
        while (n < sizeof(vpdif::VpdOemVersionRecord) && record[n] != 0) ++n;
        const std::string text = SafeText(record, n);
        // The name is compared as a string of at most 26 characters, so a zero is set behind it
        // for the comparison and the byte put back afterwards. The version text follows in bytes
        // 27 to 30, for example "4.12".
        const BYTE kept = record[26];
        record[26] = 0;
        match = std::strcmp(reinterpret_cast<const char*>(record), kVpdName) == 0;
        record[26] = kept;
        std::string t = text + "\r\n";
        if (match) {
            char four[5] = {static_cast<char>(record[27]), static_cast<char>(record[28]), static_cast<char>(record[29]),
                            static_cast<char>(record[30]), 0};
            p.version = VersionValue(four);
        } else {
            t += ";=== " + S(p, IDS_ILLEGAL) + " ===\r\n";
        }
        Write(p, t + "\r\n");
        shown = match ? text : text + "\n=== " + S(p, IDS_ILLEGAL) + " ===";
    } else {
        Write(p, S(p, IDS_NODATA) + "\r\n\r\n");
        shown = "=== " + S(p, IDS_NODATA) + " ===";
    }
    if (box) Box(p, shown, S(p, IDS_SEC_VPD));
    return match ? 1 : 0;
}

// The bi-directional check of one port: mode 0 report, 1 report and box,
// 2 report and claim with the extended call. 0 the port cannot be examined,
// 1 claimed (it stays so), 2 claimed but released, 3 examined.
INT16 CheckPortBiDirection(Program& p, int port, int mode) {
    SetWindowText(p.hwnd, SP(p, IDS_SEC_STATUS, port).c_str());
    if (!p.quiet) SetState(p, IDS_BIDI);
    INT16 result = 0;
    // Distance from IDS_GOOD to the string that describes the outcome, so the strings from
    // IDS_GOOD up must keep their order.
    int code = 0;
    std::string extra;
    char remote[128] = {};
    UINT16 size = sizeof remote;
    // The tests go from outside in: a redirected port (9), no base address (8), no known port
    // driver (5), a port that cannot be opened (7). What the driver answers counts only after
    // these.
    if (WNetGetConnection(Device(port).c_str(), remote, &size) == WN_SUCCESS) {
        code = 9;
        extra = "(" + std::string(remote) + ")";
    } else if (PortBase(port) == 0) {
        code = 8;
    } else {
        // From here on the port has a base address, so its lines can be read below even if the
        // driver does not grant the claim.
        result = 3;
        INT16 comm = -1;
        if (p.version == 0) {
            code = 5;
        } else if ((comm = OpenComm(Device(port).substr(0, 4).c_str(), 0, 0)) < 0) {
            code = 7;
        } else {
            // The port was opened only to see whether that works; it is closed before it is
            // claimed from the driver.
            CloseComm(comm);
            // The extended call needs version 4.12; an older driver gets the plain call instead.
            if (mode == 2 && !AtLeast(p, "4.12")) mode = 0;
            // The extended call takes 0x8100 plus the port number, 0x8102 for LPT2, while the
            // release takes the plain number in both cases.
            const INT16 claim = mode == 2 ? vpdif::HOOKVXDOEMCALLBACKEX(p.client, &RECEIVE, static_cast<WORD>(0x8100 + port))
                                          : vpdif::HOOKVXDOEMCALLBACK(p.client, &RECEIVE, static_cast<WORD>(port));
            code = claim;
            // Answers 0 and 3 keep the claim and leave its release to the caller. Answers 1 and 2
            // are released at once, and only 2 counts as claimed. Answer 4 is left alone here, and
            // an answer not listed is reported as code 6.
            switch (claim) {
                case 0:
                case 3:
                    result = 1;
                    p.ports[port] |= kClaimed;
                    p.current = port;
                    break;
                case 1:
                    vpdif::RELEASEVXDOEMCALLBACK(p.client, &RECEIVE, static_cast<WORD>(port));
                    break;
                case 2:
                    result = 2;
                    vpdif::RELEASEVXDOEMCALLBACK(p.client, &RECEIVE, static_cast<WORD>(port));
                    break;
                case 4: break;
                default: code = 6; break;
            }
        }
    }
    std::string text = S(p, static_cast<UINT16>(IDS_GOOD + code)) + extra;
    WriteKey(p, port, IDS_KEY_RESULT, text);
    if (result != 0) {
        const std::string line = StatusLineText(ReadPortLines(port));
        WriteKey(p, port, IDS_KEY_STATUSLINE, line);
        text += "\n" + S(p, IDS_KEY_STATUSLINE) + "=" + line;
    }
    if (mode == 1) {
        const std::string caption = SP(p, IDS_SEC_STATUS, port);
        // Only for answer 4 does the box offer to release the port, and the driver is called only
        // if the user says yes.
        if (code == 4) {
            if (Box(p, text + "\n" + S(p, IDS_RELEASE), caption, MB_YESNO | MB_ICONQUESTION) == IDYES)
                vpdif::RELEASEVXDOEMCALLBACK(p.client, &RECEIVE, static_cast<WORD>(port));
        } else {
            Box(p, text, caption);
        }
    }
    return result;
}

// A check of the ports needs the port driver's version, which only the
// identification check reads; a check picked from the menu before it would
// report every port as having no port driver. The version is read quietly,
// so the report and the boxes stay those of the check the user picked.
void KnowVersion(Program& p) {
    if (p.version != 0) return;
    // Kept so that a caller that is already quiet stays so afterwards.
    const bool was = p.quiet;
    p.quiet = true;
    CheckVpdDriverVersion(p, false);
    p.quiet = was;
}

void KeyAndBox(Program& p, int port, bool box, UINT16 key, const std::string& value) {
    WriteKey(p, port, key, value);
    if (box) Box(p, S(p, key) + "=" + value, SP(p, IDS_SEC_STATUS, port));
}

// Examines a port in two rounds. The first claims with the extended call and reads the transfer
// mode from the low word of the port mode; the second claims with the plain call and reads the ECP
// answer from the high word. The result is that of the last round made; with 1 the port is still
// claimed, and the callers release it.
INT16 CheckPortEcpAndMode(Program& p, int port, bool box, bool quiet) {
    const bool was = p.quiet;
    if (quiet) p.quiet = true;
    INT16 result = CheckPortBiDirection(p, port, 2);
    if (AtLeast(p, "4.12") && (result == 1 || result == 2)) {
        if (!p.quiet) SetState(p, IDS_ECP);
        const LONG mode = vpdif::GETVXDPORTMODE(p.client);
        // With a port that was claimed but released (2), the mode is reported only from version
        // 4.25 on.
        if (result == 1 || AtLeast(p, "4.25")) {
            const WORD m = LOWORD(static_cast<DWORD>(mode));
            KeyAndBox(p, port, box, IDS_KEY_BIDI, S(p, m == 0 ? IDS_NIBBLE : m == 1 ? IDS_BYTE : IDS_ERROR));
        }
        // CheckPortBiDirection is about to claim the port again, so the first claim has to go
        // before it.
        if (result == 1) Release(p, port);
        result = CheckPortBiDirection(p, port, 0);
        if (AtLeast(p, "4.12") && (result == 1 || result == 2)) {
            const LONG ecp = vpdif::GETVXDPORTMODE(p.client);
            if (AtLeast(p, "4.24"))
                KeyAndBox(p, port, box, IDS_KEY_ECP, S(p, HIWORD(static_cast<DWORD>(ecp)) ? IDS_YES : IDS_NO));
        }
    }
    p.quiet = was;
    return result;
}

// Takes one reading and records it if it is the first or differs from the one before. Readings A,
// A, B, B, A give the entries 1, 3 and 5, so the numbers in the report show when the answer
// changed.
void CheckPrinterDeviceId(Program& p, int port, bool boxes) {
    if (!AtLeast(p, "3.50")) return;
    if (!p.quiet) SetState(p, SP(p, IDS_PRINTERID, port) + "\n" + std::to_string(p.remaining));
    BYTE reply[kDeviceIdBuffer] = {};
    INT16 got = vpdif::GETVXDDEVICEID(p.client, reply, sizeof reply, static_cast<WORD>(port));
    // A negative answer becomes 0 and a too large one the buffer size, so the comparison and the
    // copy below stay inside both buffers.
    const int count = std::clamp<int>(got, 0, static_cast<int>(sizeof reply));
    const int k = ++p.reading;
    const bool first = k == 1;
    const bool last = p.remaining <= 1;
    // Stays true while the recorded readings are valid; valid readings that differ from one
    // another do not clear it.
    if (first) p.consistent = true;
    if (first || count != p.prevCount || std::memcmp(reply, p.prev, static_cast<std::size_t>(count)) != 0) {
        p.prevCount = count;
        std::memcpy(p.prev, reply, static_cast<std::size_t>(count));
        const DeviceIdText id = ParseDeviceId(reply, count);
        if (!id.valid) p.consistent = false;
        std::string t;
        if (first) t = "[" + SP(p, IDS_PRINTERID, port) + "]\r\n";
        t += Fmt("%s%d=", S(p, IDS_KEY_COUNT).c_str(), k) + id.text + "\r\n\r\n";
        Write(p, t);
        // A valid first reading is held back while more are to come, and the last tick shows it if
        // nothing changed. An illegal or a changed reading is shown at once. With a single reading
        // there is no later tick, so it is shown here.
        if (boxes && !(id.valid && first && p.idCheckNum > 1)) Box(p, id.text, SP(p, IDS_PRINTERID, port));
    } else if (last && boxes && p.consistent) {
        // Reached when the last reading equals the one before, so p.prev holds the text to show.
        Box(p, ParseDeviceId(p.prev, p.prevCount).text, SP(p, IDS_PRINTERID, port));
    }
}

// Ports are served in ascending order; 0 means that none is waiting.
int FirstMarked(const Program& p) {
    for (int n = 1; n <= kPorts; ++n)
        if (p.ports[n] & kPending) return n;
    return 0;
}

// While this holds, OnCommand accepts nothing but Exit and Cancel.
bool IdentificationPending(const Program& p) { return FirstMarked(p) != 0; }

// Starts the readings of one port. The count begins anew, so the next port gets its full number
// and its first reading opens a new section in the report.
void StartIdentification(Program& p, UINT16 timer) {
    p.remaining = p.idCheckNum;
    p.reading = 0;
    SetTimer(p.hwnd, timer, static_cast<UINT16>(p.idCheckTimer), nullptr);
}

// One step of the identification: a stop request first, then one reading of the lowest waiting
// port, then either another tick, the next port or the end.
void OnIdentificationTick(Program& p, UINT16 timer) {
    // The timer is set again only at the end of a step. A message box opened by the reading
    // handles messages, and a timer still running would enter this function a second time.
    KillTimer(p.hwnd, timer);
    if (p.stop != 0) {
        ReleaseAll(p);
        // Clears the pending marks too; otherwise OnCommand would go on ignoring commands after
        // the stop.
        for (BYTE& b : p.ports) b = 0;
        SetState(p, 0);
        const int stop = p.stop;
        p.stop = 0;
        p.chain = false;
        // Cancel (2) closes the window; Exit (1) ends the identification and makes the Go button
        // usable again.
        if (stop == 2) DestroyWindow(p.hwnd);
        else if (HWND go = GetDlgItem(p.hwnd, IDC_GO)) EnableWindow(go, TRUE);
        return;
    }
    const int port = FirstMarked(p);
    if (port == 0) return;
    // The port is claimed at the first reading and kept until the last. If the claim fails, the
    // next tick tries again.
    if (!(p.ports[port] & kClaimed)) {
        const bool was = p.quiet;
        p.quiet = true;
        CheckPortBiDirection(p, port, 0);
        p.quiet = was;
    }
    if (p.ports[port] & kClaimed) CheckPrinterDeviceId(p, port, timer == kTimerManual);
    // Counted down even if the port could not be claimed, so a port that stays unavailable still
    // comes to an end.
    if (--p.remaining > 0) {
        SetTimer(p.hwnd, timer, static_cast<UINT16>(p.idCheckTimer), nullptr);
        return;
    }
    if (p.ports[port] & kClaimed) Release(p, port);
    // Drops the pending mark, so FirstMarked moves on to the next port.
    p.ports[port] = 0;
    if (FirstMarked(p) != 0) {
        StartIdentification(p, timer);
        return;
    }
    if (p.chain) PostMessage(p.hwnd, WM_COMMAND, IDM_TESTPRINT, 0);
    else SetState(p, 0);
}

// ---- the INI copies ----

bool CopyIniFile(Program& p, const char* name, UINT16 first, int sections) {
    // Collects the listed sections of one INI file under a single title line and appends them in
    // one write. A section that the file lacks is left out. The lines come from the reader's
    // compact form, so comments and blanks outside quotes are missing in the copy.
    const std::string path = p.windir + "\\" + name;
    IniReader reader;
    const IniText* text = reader.LoadIniFile(path.c_str());
    if (text == nullptr) return true;  // no such file: nothing to copy
    std::string t = ";========== " + S(p, IDS_PARTOF) + path + " ==========\r\n";
    const std::string devices = S(p, IDS_WININI_FIRST + 2);
    for (int i = 0; i < sections; ++i) {
        const std::string section = S(p, static_cast<UINT16>(first + i));
        const char* header = reader.FindIniSection(text, section.c_str());
        if (header == nullptr) continue;
        t += std::string(header) + "\r\n";
        // Only in WIN.INI and only in the section named by the third string do the lines get the
        // driver's version added.
        const bool isDevices = first == IDS_WININI_FIRST && lstrcmpi(section.c_str(), devices.c_str()) == 0;
        for (const char* line = IniReader::NextIniLine(header); line != nullptr; line = IniReader::NextIniLine(line))
            t += (isDevices ? DevicesLine(line, p.sysdir.c_str()) : std::string(line)) + "\r\n";
        t += "\r\n";
    }
    return Write(p, t);
}

bool CopyIniFiles(Program& p) {
    // If the first copy cannot be written, the second is not tried, and OnCommand shows one box.
    return CopyIniFile(p, "WIN.INI", IDS_WININI_FIRST, 4) && CopyIniFile(p, "SYSTEM.INI", IDS_SYSINI_FIRST, 3);
}

// ---- the editor ----

void OpenReportInEditor(Program& p) {
    const char* editors[] = {"notepad.exe", "write.exe"};
    for (const char* editor : editors) {
        const std::string start = p.windir + "\\" + editor + " ";
        // WinExec answers with a number above 31 on success, so the second editor is tried only if
        // the first did not start. Printing uses the editor that worked.
        if (WinExec((start + p.report).c_str(), SW_SHOWNORMAL) > 31) {
            if (Box(p, S(p, IDS_PRINT_ASK), S(p, IDS_PRINT), MB_YESNO | MB_ICONQUESTION) == IDYES)
                WinExec((start + "/p " + p.report).c_str(), SW_SHOWMINIMIZED);
            return;
        }
    }
}

// ---- the dialogs ----

BOOL16 ABOUT(HWND dlg, UINT16 msg, UINT16 wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
        EndDialog(dlg, TRUE);
        return TRUE;
    }
    return FALSE;
}

// Fills a combo box with the local ports (existing, not redirected), each
// with its number as item data, and selects the current one. False when
// there is none.
bool FillPortList(const Program& p, HWND dlg, INT16 id) {
    // If the current port is not in the list, the first entry is selected.
    INT16 select = 0, items = 0;
    for (int n = 1; n <= kPorts; ++n) {
        char remote[128];
        UINT16 size = sizeof remote;
        if (PortBase(n) == 0 || WNetGetConnection(Device(n).c_str(), remote, &size) == WN_SUCCESS) continue;
        const LRESULT at = SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Device(n).c_str()));
        // The port number travels as item data because the position in the list differs from it as
        // soon as a port is missing: with LPT2 alone, position 0 stands for port 2.
        SendDlgItemMessage(dlg, id, CB_SETITEMDATA, static_cast<UINT16>(at), n);
        if (n == p.current) select = static_cast<INT16>(at);
        ++items;
    }
    if (items == 0) return false;
    SendDlgItemMessage(dlg, id, CB_SETCURSEL, static_cast<UINT16>(select), 0);
    return true;
}

int SelectedPort(HWND dlg, INT16 id) {
    const LRESULT at = SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0);
    // Without a selection the answer is 0, which is no port number; the callers then keep the port
    // they had.
    if (at < 0) return 0;
    return static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETITEMDATA, static_cast<UINT16>(at), 0));
}

// Shows the lines of one port and reads them afresh at each tick. The turning bar moves on by one
// character per tick, so it shows that the reads are running.
BOOL16 STATUSDLGPROC(HWND dlg, UINT16 msg, UINT16 wp, LPARAM) {
    Program& p = P();
    switch (msg) {
        case WM_INITDIALOG:
            if (!FillPortList(p, dlg, IDC_PORTS)) {
                MessageBox(dlg, "Nothing Local Port!!", S(p, IDS_ERROR).c_str(), MB_OK | MB_ICONSTOP);
                EndDialog(dlg, FALSE);
                return TRUE;
            }
            p.statusPort = SelectedPort(dlg, IDC_PORTS);
            p.bar = 0;
            SetTimer(dlg, kTimerStatus, static_cast<UINT16>(p.statusTimer), nullptr);
            return TRUE;
        case WM_TIMER: {
            static constexpr char kBar[] = {'|', '/', '-', '\\'};
            const char bar[2] = {kBar[p.bar], 0};
            p.bar = (p.bar + 1) % 4;
            SetDlgItemText(dlg, IDC_BAR, bar);
            // BUSY ACK PE SELT FALT SLIN INIT HBSY STB
            static constexpr WORD kBits[9] = {0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0800, 0x0400, 0x0200, 0x0100};
            // The bit order in kBits has to match the order of the controls from IDC_LINE_FIRST
            // up. A port without a base address reads as 0 and shows L nine times.
            const WORD lines = ReadPortLines(p.statusPort);
            for (int i = 0; i < 9; ++i)
                SetDlgItemText(dlg, static_cast<INT16>(IDC_LINE_FIRST + i), (lines & kBits[i]) ? "H" : "L");
            return TRUE;
        }
        case WM_COMMAND:
            if (wp == IDC_PORTS) {
                if (const int n = SelectedPort(dlg, IDC_PORTS)) p.statusPort = n;
                return TRUE;
            }
            if (wp == IDOK || wp == IDCANCEL) {
                // The timer belongs to this dialog, so it is stopped before the dialog ends.
                KillTimer(dlg, kTimerStatus);
                EndDialog(dlg, TRUE);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

}  // namespace

// Lets the user pick the current port. OK stores the choice in p.current; Cancel, or a list
// without ports, leaves it as it was.
BOOL16 PRNSETDLGPROC(HWND dlg, UINT16 msg, UINT16 wp, LPARAM) {
    Program& p = P();
    switch (msg) {
        case WM_INITDIALOG:
            if (!FillPortList(p, dlg, IDC_PRINTPORT)) EndDialog(dlg, FALSE);
            return TRUE;
        case WM_COMMAND:
            if (wp == IDOK) {
                if (const int n = SelectedPort(dlg, IDC_PRINTPORT)) p.current = n;
                EndDialog(dlg, TRUE);
                return TRUE;
            }
            if (wp == IDCANCEL) {
                EndDialog(dlg, FALSE);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

namespace {

// Shows what the run will do and lets the user change the report path. OK creates the file right
// away, so a bad path shows up while the dialog is still open to correct it.
BOOL16 STARTDLGFN(HWND dlg, UINT16 msg, UINT16 wp, LPARAM) {
    Program& p = P();
    switch (msg) {
        case WM_INITDIALOG: {
            const std::string text = S(p, IDS_START_FIRST) + S(p, p.win95 ? IDS_START_WIN95 : IDS_START_WIN31) +
                                     S(p, IDS_START_LOG) + S(p, IDS_START_CHANGE) + S(p, IDS_START_OK);
            SetDlgItemText(dlg, IDC_STARTTEXT, text.c_str());
            SetDlgItemText(dlg, IDC_REPORT, p.report.c_str());
            return TRUE;
        }
        case WM_COMMAND:
            if (wp == IDOK) {
                char buffer[512] = {};
                GetDlgItemText(dlg, IDC_REPORT, buffer, sizeof buffer);
                std::string path = buffer;
                const std::string old = p.report;
                // A path that does not fit the program's 255 characters (with
                // the '.' it may need) is refused like one that cannot be made.
                if (FixReportPath(path)) {
                    p.report = path;
                    if (CreateReport(p)) {
                        EndDialog(dlg, IDOK);
                        return TRUE;
                    }
                }
                // CreateReport may have set Failed, which would silence later writes, so the path
                // and the state go back to what they were before the attempt.
                p.report = old;
                p.state = ReportState::NotOpened;
                MessageBox(dlg, S(p, IDS_CANNOT_CREATE).c_str(), S(p, IDS_ERROR).c_str(), MB_OK | MB_ICONSTOP);
                return TRUE;
            }
            if (wp == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

// ---- the main window ----

void EndStep(Program& p) {
    if (!p.chain) SetState(p, 0);
}

void Post(Program& p, WORD command) { PostMessage(p.hwnd, WM_COMMAND, command, 0); }

void OnGo(Program& p) {
    // Creating the report again empties it, so a new run does not append to an old one.
    if (!CreateReport(p)) {
        Box(p, S(p, IDS_CANNOT_CREATE), S(p, IDS_ERROR), MB_OK | MB_ICONSTOP);
        return;
    }
    if (HWND go = GetDlgItem(p.hwnd, IDC_GO)) {
        EnableWindow(go, FALSE);
        // Go is disabled during the run, so the default button and the focus move to Exit; the
        // keyboard would otherwise stay on a disabled control.
        SendMessage(go, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessage(p.hwnd, DM_SETDEFID, IDC_EXIT, 0);
        if (HWND exit = GetDlgItem(p.hwnd, IDC_EXIT)) {
            SendMessage(exit, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            SetFocus(exit);
        }
    }
    // Set before the first command is posted. The steps are posted rather than called, so the
    // window can redraw and take input between them.
    p.chain = true;
    Post(p, IDM_LPTVXD);
}

// Checks the three ports, notes the ones that could be claimed and hands those to the timer. If
// there is none, no tick would come to carry the run on, so the next command is posted here.
void OnAutomatic301(Program& p) {
    CheckVpdDriverVersion(p, false);
    bool any = false;
    for (int n = 1; n <= kPorts; ++n) {
        if (CheckPortEcpAndMode(p, n, false, false) == 1) {
            // Released now and claimed again by the tick, so that one port at a time is held
            // during identification.
            if (p.ports[n] & kClaimed) Release(p, n);
            p.ports[n] |= kPending;
            any = true;
        }
    }
    if (any) StartIdentification(p, kTimerAuto);
    else Post(p, IDM_TESTPRINT);
}

void OnCommand(Program& p, WORD id) {
    // Identification still has a port in hand, so Exit and Cancel only leave a note for the next
    // tick, which releases the port first. Other commands are dropped.
    if (IdentificationPending(p)) {
        if (id == IDCANCEL) p.stop = 2;
        else if (id == IDC_EXIT) p.stop = 1;
        return;
    }
    switch (id) {
        case IDC_GO: OnGo(p); break;
        case IDM_LPTVXD:
            // In the run this step only writes the report; picked from the menu it also shows the
            // driver's version in a box.
            if (p.chain) {
                WriteVersionsAndMemory(p);
                Post(p, IDM_VPDVERSION);
                break;
            }
            SetState(p, IDS_LPTVXD);
            Box(p, "lpt.vxd=" + Version(p, "lpt.vxd"), S(p, IDS_SEC_VERSIONS));
            WriteVersionsAndMemory(p);
            EndStep(p);
            break;
        case IDM_VPDVERSION:
            if (p.chain) {
                OnAutomatic301(p);
                break;
            }
            CheckVpdDriverVersion(p, true);
            EndStep(p);
            break;
        case IDM_BIDI:
            KnowVersion(p);
            for (int n = 1; n <= kPorts; ++n) {
                CheckPortBiDirection(p, n, 1);
                // The check leaves a claimed port claimed, so it is released before the next one
                // is examined.
                if (p.ports[n] & kClaimed) Release(p, n);
            }
            EndStep(p);
            break;
        case IDM_ECP:
            KnowVersion(p);
            for (int n = 1; n <= kPorts; ++n) {
                CheckPortEcpAndMode(p, n, true, false);
                if (p.ports[n] & kClaimed) Release(p, n);
            }
            EndStep(p);
            break;
        case IDM_PRINTERID: {
            KnowVersion(p);
            bool any = false;
            for (int n = 1; n <= kPorts; ++n) {
                if (CheckPortBiDirection(p, n, 0) == 1) {
                    // The claim was only a test whether the port can be identified;
                    // OnIdentificationTick claims it again when its turn comes.
                    Release(p, n);
                    p.ports[n] |= kPending;
                    any = true;
                }
            }
            if (any) StartIdentification(p, kTimerManual);
            else EndStep(p);
            break;
        }
        case IDM_STATUSPORT:
            DialogBox(p.instance, "STATUS", p.hwnd, &STATUSDLGPROC);
            EndStep(p);
            break;
        case IDM_TESTPRINT:
            // Does no more than pass the run on; identification ends by posting this command.
            if (p.chain) Post(p, IDM_READINI);
            else SetState(p, 0);
            break;
        case IDM_READINI:
            SetState(p, IDS_READINI);
            if (!CopyIniFiles(p)) Box(p, S(p, IDS_CANNOT_CREATE), S(p, IDS_ERROR), MB_OK | MB_ICONSTOP);
            if (p.chain) {
                Post(p, IDM_MORE);
                break;
            }
            OpenReportInEditor(p);
            EndStep(p);
            break;
        case IDM_MORE:
            if (p.chain) Post(p, IDM_OPENLOG);
            break;
        case IDM_OPENLOG:
            OpenReportInEditor(p);
            if (p.chain) {
                // The automatic window closes itself after the editor step, the one with the menu
                // stays open. Exit is posted, so it is handled after this command has finished.
                if (!p.manual) Post(p, IDC_EXIT);
                if (HWND go = GetDlgItem(p.hwnd, IDC_GO)) EnableWindow(go, TRUE);
                p.chain = false;
            }
            SetState(p, 0);
            break;
        case IDM_ABOUT: DialogBox(p.instance, "ABOUTBOX", p.hwnd, &ABOUT); break;
        case IDM_EXIT:
        case IDC_EXIT:
        case IDCANCEL: DestroyWindow(p.hwnd); break;
        default: break;
    }
}

void OnCreate(Program& p, HWND hwnd) {
    // Comes first because the boxes and the state line need the window, and MAINDLGPROC ignores
    // commands until it is set.
    p.hwnd = hwnd;
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Centred on a screen at least 1000 pixels wide, lower on a smaller one: with 480 lines and a
    // window of 240, y is 160 instead of 120.
    const int y = cx >= 1000 ? (cy - h) / 2 : (cy - h) * 2 / 3;
    SetWindowPos(hwnd, 0, (cx - w) / 2, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    char dir[kDirMax] = {};
    GetWindowsDirectory(dir, sizeof dir);
    p.windir = dir;
    dir[0] = 0;
    GetSystemDirectory(dir, sizeof dir);
    p.sysdir = dir;
    p.report = p.windir + "\\vkdiag.log";
    p.win95 = false;
    if (!p.sysdir.empty()) {
        const std::string v = FileVersionText((p.sysdir + "\\GDI.EXE").c_str());
        int major = 0, minor = 0;
        // The version of GDI.EXE decides: 3.10 gives false, 3.95 and 4.0 give true. Without
        // version data it stays false.
        if (!v.empty() && std::sscanf(v.c_str(), "%d.%d", &major, &minor) == 2)
            p.win95 = major >= 4 || (major == 3 && minor >= 95);
    }
    if (!p.manual) {
        // The dialog is modal and runs while the main window is still being created. The command
        // is therefore posted and waits in the queue for the message loop.
        if (DialogBox(p.instance, "STARTDLG", hwnd, &STARTDLGFN) == IDOK) Post(p, IDC_GO);
        else Post(p, IDCANCEL);
    }
}

// Stops the timers before the ports are released, so no later tick claims a port again, and then
// ends the message loop.
void OnDestroy(Program& p) {
    for (UINT16 t : {kTimerAuto, kTimerManual}) KillTimer(p.hwnd, t);
    ReleaseAll(p);
    PostQuitMessage(0);
    MessageBeep(MB_ICONEXCLAMATION);
}

LRESULT MAINDLGPROC(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    Program& p = P();
    switch (msg) {
        case WM_CREATE:
            OnCreate(p, hwnd);
            break;
        case WM_COMMAND:
            // Commands for a window that OnCreate has not yet taken over are dropped.
            if (p.hwnd == hwnd) OnCommand(p, wp);
            return 0;
        case WM_TIMER:
            if (wp == kTimerAuto || wp == kTimerManual) OnIdentificationTick(p, wp);
            return 0;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_DESTROY: OnDestroy(p); return 0;
        default: break;
    }
    return DefDlgProc(hwnd, msg, wp, lp);
}

void RegisterDiagClass(Program& p) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &MAINDLGPROC;
    // DefDlgProc keeps its dialog data in these extra window bytes, so a class that uses it has to
    // reserve them.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = p.instance;
    wc.hIcon = LoadIcon(p.instance, MAKEINTRESOURCE(ICON_DIAG));
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszMenuName = p.manual ? "GENERICMENU" : nullptr;
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);
}

// A number of the program's section; below 1 counts as 1, so the reads
// always end and every timer has an interval.
INT16 AtLeastOne(INT16 value) { return value < 1 ? 1 : value; }

INT16 WINMAIN(HINSTANCE instance, HINSTANCE, LPSTR cmd, INT16 show) {
    // Only one window of the program is wanted: a second start brings the first one to the front
    // and ends.
    if (const HWND first = FindWindow(kClassName, nullptr)) {
        if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
        BringWindowToTop(first);
        return 0;
    }
    auto owned = std::make_unique<Program>();
    Program& p = *owned;
    p.instance = instance;
    const INT16 num = GetProfileInt(kSection, "IDCheckNum", static_cast<INT16>(100));
    const INT16 timer = GetProfileInt(kSection, "IDCheckTimer", static_cast<INT16>(100));
    const INT16 status = GetProfileInt(kSection, "StatusTimer", static_cast<INT16>(5));
    const INT16 menu = GetProfileInt(kSection, "Menu", static_cast<INT16>(0));
    const char* line = cmd ? cmd : "";
    // Any command line writes the four numbers back, which puts the defaults into the profile for
    // editing. Its first character then decides the mode: '1' for the menu, anything else for the
    // automatic run. Without a command line the stored Menu value decides.
    if (line[0] != '\0') {
        for (auto [key, value] : {std::pair{"IDCheckNum", num}, {"IDCheckTimer", timer}, {"StatusTimer", status}, {"Menu", menu}})
            WriteProfileString(kSection, key, std::to_string(value).c_str());
        p.manual = line[0] == '1';
    } else {
        p.manual = menu != 0;
    }
    // Raised to 1 only for use; the profile keeps the number as it was read.
    p.idCheckNum = AtLeastOne(num);
    p.idCheckTimer = AtLeastOne(timer);
    p.statusTimer = AtLeastOne(status);
    // Must come before the window is created, because MAINDLGPROC looks the Program up through
    // P(). The object itself does not move, so the reference p stays valid.
    programs()[instance] = std::move(owned);
    vpdif::VpdClientInit(p.client, &p);
    RegisterDiagClass(p);
    INT16 result = 0;
    const HWND hwnd = CreateDialog(instance, MAKEINTRESOURCE(p.manual ? DLG_MANUAL : DLG_AUTO), 0, nullptr);
    if (hwnd != 0) {
        ShowWindow(hwnd, show);
        MSG m;
        while (GetMessage(&m, 0, 0, 0)) {
            // IsDialogMessage needs a living window. Once it is destroyed, the remaining messages
            // take the plain way until WM_QUIT ends the loop.
            if (IsWindow(hwnd) && IsDialogMessage(hwnd, &m)) continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        result = static_cast<INT16>(m.wParam);
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    UnregisterClass(kClassName, instance);
    // Destroys the Program, so p must not be used after this line; the result was copied before.
    programs().erase(instance);
    return result;
}

void reset_state() { programs().clear(); }

const module::CodeDescriptor kCode{
    .link = "VKDIAG", .kind = module::CodeKind::Program, .win_main = &WINMAIN, .reset = &reset_state};
const module::CodeRegistration registration(kCode);

}  // namespace

// ---- the parts that read bytes ----

WORD PortBase(int port) {
    if (port < 1 || port > kPorts) return 0;
    const WORD base = BiosLptBase(port);
    // An entry of 400h or above is treated as no port, the same as an entry of 0.
    return base < 0x400 ? base : 0;
}

WORD ReadPortLines(int port) {
    const WORD base = PortBase(port);
    if (base == 0) return 0;
    // Status register in the low byte, control register in the high byte. The exclusive-or undoes
    // the lines that the port hardware inverts: bit 7 of the status, bits 0, 1 and 3 of the
    // control. Status 7Fh and control 0Ch give FFh and 07h, together 07FFh, which reads H except
    // for SLIN.
    return static_cast<WORD>((inp(static_cast<WORD>(base + 2)) ^ 0x0B) << 8 | (inp(static_cast<WORD>(base + 1)) ^ 0x80));
}

std::string StatusLineText(WORD lines) {
    auto l = [&](WORD bit) { return (lines & bit) ? 'H' : 'L'; };
    return Fmt("BUSY:%c,ACK:%c,PE:%c,SLCT:%c,FALT:%c,SLIN:%c,HBSY:%c,INIT:%c,STB:%c", l(0x80), l(0x40), l(0x20),
               l(0x10), l(0x08), l(0x800), l(0x200), l(0x400), l(0x100));
}

// Packs the four characters with the first one on top, so numbers compare like the texts: "4.12"
// is 342E3132h and lies below "4.25", 342E3235h. Holds for versions written as digit, point, two
// digits; the argument needs at least four characters.
DWORD VersionValue(const char* four) {
    const auto b = [&](int i) { return static_cast<DWORD>(static_cast<BYTE>(four[i])); };
    return (b(0) << 8 | b(1)) << 16 | (b(2) << 8 | b(3));
}

// Estimates the free memory in units of 64 KB. In enhanced mode it asks DPMI; if that gives
// nothing, the answer is a fixed number by processor and mode.
WORD FreeRamUnits() {
    const DWORD flags = GetWinFlags();
    DWORD page = 0;
    DpmiFreeMemInfo info{};
    if ((flags & WF_ENHANCED) && dpmi_get_page_size(&page) && dpmi_get_free_memory_info(&info)) {
        // Without a page count, half of the largest free block is taken: 8 MB divided by 128 KB
        // gives 64 units.
        if (info.max_locked_pages == kDpmiUnknown) return static_cast<WORD>(info.largest_free_block / 131072);
        // Widened to 64 bits because pages times page size may pass 32 bits.
        const std::uint64_t l = static_cast<std::uint64_t>(info.max_locked_pages) * page;
        if (l <= 256u * 1024) return 4;
        // Two thirds of the lockable memory plus 3 units: for 8 MB that is 85 + 3 = 88. The upper
        // limit keeps the number within a WORD.
        return static_cast<WORD>(std::min<std::uint64_t>((2 * l / 3) / 65536 + 3, 0xFFFF));
    }
    if (!(flags & WF_PMODE)) return 1;
    if (flags & WF_CPU486) return 16;
    if (flags & WF_CPU386) return 8;
    return 4;
}

std::string FreeRamText(WORD units) {
    // For 88 units the text is "88 (5.4MB)": 88 / 16 is 5, and the remaining 512 KB divided by 103
    // give 4. The remainder is at most 960, so the last part stays one digit.
    return Fmt("%d (%d.%dMB)", units, units / 16, (static_cast<DWORD>(units) * 64 % 1024) / 103);
}

std::string FreeResourceText(DWORD bytes) {
    // 1536 KB give "1.5MB": one whole megabyte and 512 / 102 = 5.
    const DWORD kb = bytes / 1024;
    // The tenth digit stays a digit in the last few KB of a megabyte.
    return Fmt("%lu.%luMB", static_cast<unsigned long>(kb / 1024), static_cast<unsigned long>(std::min<DWORD>((kb % 1024) / 102, 9)));
}

// Control characters, zeros among them, become dots, so the text neither ends early nor breaks a
// line in the report. Bytes from 80h up stay as they are.
std::string SafeText(const BYTE* bytes, std::size_t count) {
    std::string out(reinterpret_cast<const char*>(bytes), count);
    for (char& c : out)
        if (static_cast<BYTE>(c) < 0x20 || static_cast<BYTE>(c) == 0x7F) c = '.';
    return out;
}

// A valid reply starts with its own length, high byte first and the two length bytes counted in.
// 00h 05h 41h 42h 43h with a count of 5 gives "ABC"; with 00h 06h in front it is illegal and shown
// from its first byte.
DeviceIdText ParseDeviceId(const BYTE* reply, int count) {
    DeviceIdText r;
    if (count <= 0) {
        r.empty = true;
        r.text = "No Data!";
        return r;
    }
    const int capped = std::min<int>(count, static_cast<int>(kDeviceIdBuffer));
    // One byte alone holds no length; -1 sends it to the illegal branch.
    const int length = count >= 2 ? (reply[0] << 8 | reply[1]) : -1;
    if (length >= 2 && length == count && count <= static_cast<int>(kDeviceIdBuffer)) {
        r.valid = true;
        r.text = SafeText(reply + 2, static_cast<std::size_t>(length - 2));
    } else {
        r.text = "illegal Data!\r\n" + SafeText(reply, static_cast<std::size_t>(capped));
    }
    return r;
}

bool FixReportPath(std::string& path) {
    // A path of the full length is refused because a point may still be added to it.
    if (path.empty() || path.size() >= kReportPathMax) return false;
    bool dot = false;
    // Looks for a point in the last four characters, but not beyond a backslash: "C:\A.TXT" stays,
    // "C:\LOG" becomes "C:\LOG.".
    for (std::size_t i = 0; i < 4 && i < path.size(); ++i) {
        const char c = path[path.size() - 1 - i];
        if (c == '\\') break;
        if (c == '.') {
            dot = true;
            break;
        }
    }
    if (!dot) path += '.';
    return true;
}

std::string DevicesLine(const char* line, const char* system_dir) {
    const char* eq = std::strchr(line, '=');
    if (eq == nullptr) return line;
    const char* comma = std::strchr(eq + 1, ',');
    const std::string driver = comma ? std::string(eq + 1, comma) : std::string(eq + 1);
    if (driver.empty()) return line;
    std::string version;
    // Only a plain file name in the system directory is looked at.
    if (driver.find_first_of("\\/:") == std::string::npos && driver.find("..") == std::string::npos &&
        driver.size() <= 64)
        version = FileVersionText((std::string(system_dir) + "\\" + driver + ".drv").c_str());
    return std::string(line) + "," + (version.empty() ? "No Data!" : version);
}

// Gives an empty text for any failure, from a missing file to a version block that is too short;
// the callers put their own "no data" text in its place.
std::string FileVersionText(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfo(path, handle, size, block.data())) return {};
    void* value = nullptr;
    UINT16 length = 0;
    if (!VerQueryValue(block.data(), "\\", &value, &length) || value == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return {};
    VS_FIXEDFILEINFO info;
    // Copied out because the pointer leads into a byte block, which promises no alignment for the
    // structure.
    std::memcpy(&info, value, sizeof info);
    // Four 16-bit parts: a high double word of 0003000Ah gives "3.10" as the first two.
    return Fmt("%d.%d.%d.%d", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
               LOWORD(info.dwFileVersionLS));
}

}  // namespace vkdiag
