// `kit print`: prints a document through the printer driver installed in the
// kit's default Windows tree, as an application does, and writes the printer
// data to a file.
#include "host/command.h"
#include "host/printkit/capture.h"
#include "host/printkit/printkit.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/module/module.h"
#include "platform/dialog/shot.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace win;
using namespace kit::printkit;

// The settings of one command line. For copies, color, resolution and mode, 0 means the option was
// not given and the driver's own value stays.
struct Options {
    fs::path out = "job.prn";
    std::string document = "test";
    int pages = 1;
    std::string paper;
    bool landscape = false;
    int copies = 0;  // 0: the printer's own setting
    int color = 0;  // 0 the printer's default, 1 mono, 2 colour
    int resolution = 0;
    int mode = 0;  // 0 default, 1 raster, 2 HP-GL/2
    // -1 stands for not given, since 0 is a setting the user may ask for.
    int compression = -1;
    std::vector<Setting> sets;
    std::string port = "LPT1:";
    // Kept apart from the port text, because a typed LPT1: must override the installed printer's
    // port while the default LPT1: must not.
    bool port_given = false;
    bool win31 = false;
    std::optional<fs::path> capture;
    std::optional<fs::path> script;
};

const char* kHelp =
    "usage: kit print [OPTIONS]\n"
    "Prints a document through the Varnock KT-9050K driver of the kit's default\n"
    "Windows tree and writes the printer data to a file. On a tree that an\n"
    "installer set up (kit run --fresh, then the kit's setup) it prints through\n"
    "the default printer that WIN.INI [windows] device= names, on its port.\n"
    "\n"
    "  --out FILE              the printer data (default job.prn)\n"
    "  --document test|blank|FILE\n"
    "                          the built-in test document, a blank page, a PNG\n"
    "                          image (fitted to the page) or a text file\n"
    "  --pages N               pages to print (1-999)\n"
    "  --paper NAME            a paper the printer offers (name or DMPAPER code)\n"
    "  --landscape             landscape orientation\n"
    "  --copies N              copies (1-999)\n"
    "  --color, --mono         colour or monochrome\n"
    "  --resolution 300|600    print quality\n"
    "  --raster, --hpgl2       raster or HP-GL/2 vector pages\n"
    "  --compression N         the driver's compression setting (0-15)\n"
    "  --set KEY=VALUE         a key of the printer's settings section of WIN.INI;\n"
    "                          --set [SECTION]KEY=VALUE another section (repeatable)\n"
    "  --port NAME             the printer port (default LPT1:, or the installed\n"
    "                          printer's)\n"
    "  --win95, --win31        print on a Windows 95 (default) or 3.1 tree\n"
    "  --capture DIR           write each page as the driver drew it (page-N.png)\n"
    "  --script FILE           user input for the prompts the job shows (manual\n"
    "                          duplex, an overlay being recorded), in the language\n"
    "                          of kit run --script\n"
    "  --help                  this text\n";

// Gives exit code 2 for a request that cannot be carried out as typed; fail gives 1 for a run that
// went wrong. Both return the code so that callers can leave with it in one statement.
int usage_error(const std::string& msg) {
    std::fprintf(stderr, "kit print: %s\n(see kit print --help)\n", msg.c_str());
    return 2;
}

// Accepts plain digits only, no sign or blank. Six digits at most keep std::stoi within int. A
// number outside lo to hi is still stored in out, so a caller must not use out after false.
bool number(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

// Maps lower-case names to the DMPAPER codes of Windows; the caller lowers the user's text before
// looking it up.
const std::map<std::string, int>& paper_names() {
    static const std::map<std::string, int> m{{"letter", 1},   {"legal", 5},  {"executive", 7}, {"a4", 9},
                                              {"a5", 11},      {"b5", 13},    {"env10", 20},    {"dl", 27},
                                              {"c5", 28},      {"c4", 30},    {"envb5", 34},    {"monarch", 37}};
    return m;
}

// Returns 0 to go on or the exit code of a usage error. Reading continues after --help, so a bad
// option behind it is still reported. A repeated option replaces its earlier value, except --set,
// whose settings add up.
int parse(const std::vector<std::string>& args, Options& o, bool& help) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so a value that begins with dashes is not
        // read as an option.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--out") {
            if (!value(v) || v.empty()) return usage_error("--out needs a file");
            o.out = v;
        } else if (a == "--document") {
            if (!value(v) || v.empty()) return usage_error("--document needs test, blank or a file");
            o.document = v;
        } else if (a == "--pages") {
            if (!value(v) || !number(v, 1, 999, o.pages)) return usage_error("--pages needs a number from 1 to 999");
        } else if (a == "--copies") {
            if (!value(v) || !number(v, 1, 999, o.copies)) return usage_error("--copies needs a number from 1 to 999");
        } else if (a == "--paper") {
            if (!value(v) || v.empty()) return usage_error("--paper needs a paper name or number");
            o.paper = v;
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--color" || a == "--colour") {
            o.color = 2;
        } else if (a == "--mono") {
            o.color = 1;
        } else if (a == "--resolution") {
            if (!value(v) || (v != "300" && v != "600")) return usage_error("--resolution is 300 or 600");
            o.resolution = std::stoi(v);
        } else if (a == "--raster") {
            o.mode = 1;
        } else if (a == "--hpgl2") {
            o.mode = 2;
        } else if (a == "--compression") {
            if (!value(v) || !number(v, 0, 15, o.compression)) return usage_error("--compression needs a number from 0 to 15");
        } else if (a == "--set") {
            Setting s;
            std::string err;
            // err stays empty when the argument itself is missing, which is why a general text
            // stands in for it.
            if (!value(v) || !parse_setting(v, s, err)) return usage_error(err.empty() ? "--set needs KEY=VALUE" : err);
            o.sets.push_back(s);
        } else if (a == "--port") {
            // The port becomes part of profile text, where commas, equals signs, brackets and line
            // ends act as separators.
            if (!value(v) || v.empty() || v.size() > 31 || v.find_first_of(",=[]\r\n") != std::string::npos)
                return usage_error("--port needs a port name (LPT1:, COM1:, FILE:, ...)");
            o.port = v;
            o.port_given = true;
        } else if (a == "--win31") {
            o.win31 = true;
        } else if (a == "--win95") {
            o.win31 = false;
        } else if (a == "--script") {
            if (!value(v) || v.empty()) return usage_error("--script needs a file");
            o.script = fs::path(v);
        } else if (a == "--capture") {
            if (!value(v) || v.empty()) return usage_error("--capture needs a directory");
            o.capture = fs::path(v);
        } else {
            return usage_error("unknown option " + a);
        }
    }
    // Tested after the loop so that the order of the two options makes no difference.
    if (o.capture && o.mode == 2) return usage_error("--capture draws bands, which HP-GL/2 pages do not have; leave out --hpgl2");
    return 0;
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "kit print: %s\n", msg.c_str());
    return 1;
}

// 1 to 4 for "LPT1:" to "LPT4:" (with or without the colon, any case), else 0.
int LptNumber(const std::string& port) {
    std::string p = port;
    if (!p.empty() && p.back() == ':') p.pop_back();
    // Setting bit 0x20 turns capital letters into small ones. For "LPT2:" the colon is dropped,
    // the three letters match and '2' - '0' gives 2; "LPT12" has five characters and gives 0.
    if (p.size() != 4 || (p[0] | 0x20) != 'l' || (p[1] | 0x20) != 'p' || (p[2] | 0x20) != 't') return 0;
    return p[3] >= '1' && p[3] <= '4' ? p[3] - '0' : 0;
}

// Carries the job from the command line to the output file: read the document, open the tree,
// apply the profile settings, load the driver, edit its settings record, print, then collect the
// data. The local guard objects undo their part at each return after their creation, but the
// device context has no guard, so every exit between CreateDC and the final DeleteDC must delete
// it by hand.
int run(const std::vector<std::string>& args) {
    Options o;
    bool help = false;
    if (const int r = parse(args, o, help)) return r;
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The document, read before anything is printed.
    Image image;
    std::vector<std::string> lines;
    std::string err;
    const bool builtin = o.document == "test" || o.document == "blank";
    if (!builtin) {
        std::ifstream in(o.document, std::ios::binary);
        if (!in) return fail("cannot read " + o.document);
        char sig[8] = {};
        in.read(sig, 8);
        std::string ext = fs::path(o.document).extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A file named as a picture is read as one, so that one that is not
        // is refused by the PNG reader rather than printed as text.
        if ((in.gcount() == 8 && std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) == 0) || ext == ".png") {
            if (!read_png(o.document, image, err)) return fail(err);
        } else {
            std::error_code ec;
            // When the size cannot be read, file_size returns the largest possible value, so that
            // case is refused here as well.
            if (fs::file_size(o.document, ec) > (1u << 20)) return fail(o.document + " is too large for a text document (1 MB at most)");
            // A file shorter than the 8 signature bytes has left the stream in a failed state, in
            // which seekg would do nothing.
            in.clear();
            in.seekg(0);
            std::string line;
            while (std::getline(in, line)) {
                // The stream is binary, so the carriage return of a DOS line end is still there
                // and is taken off here.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
            }
        }
    }
    if (o.capture && o.mode == 0) {
        std::fprintf(stderr, "kit print: --capture prints in raster mode\n");
        // Only mode 0 gets here without a choice; parse has already refused --hpgl2 together with
        // --capture.
        o.mode = 1;
    }
    bool kit_made = true;
    if (!open_default_tree(kit::kit_home(), o.win31, o.port, err, &kit_made)) return fail(err);
    // On a tree an installer set up, the printer is the one it made the
    // default, as an application finds it; on the kit's own tree the kit's.
    DefaultPrinter printer{kDeviceName, kDriverName, o.port};
    if (!kit_made) {
        if (!default_printer(printer))
            return fail("the tree " + (fs::path(kit::kit_home()) / (o.win31 ? "tree-win31" : "tree-win95")).string() +
                        " has no default printer (WIN.INI [windows] device=); install one first");
        // A port typed by the user wins over the installed printer's. o.port then takes the
        // result, so the section name, the driver calls and the LPT test all work with the same
        // port.
        if (o.port_given) printer.port = o.port;
        o.port = printer.port;
    }
    const char* const device = printer.device.c_str();
    const std::string driver_file = printer.driver + ".DRV";
    // A print run is an interactive run: the job header and the job-interval
    // file see the real time. KIT_CLOCK=virtual keeps the layer's fixed test
    // clock, for printer data that is the same from run to run.
    if (const char* c = std::getenv("KIT_CLOCK"); !(c && std::strcmp(c, "virtual") == 0)) win::clock_use_real();
    // --set: the printer's own section (Windows 3.1 reads it; Windows 95 reads the printer data).
    const std::string printerSection = printer_section(o.port, printer.device);
    std::vector<std::pair<Setting, std::string>> restore;
    for (const Setting& s : o.sets) {
        const std::string section = s.section.empty() ? printerSection : s.section;
        if (s.section.empty() && !o.win31)
            std::fprintf(stderr, "kit print: warning: on Windows 95 the driver reads the printer data, not [%s]\n", section.c_str());
        char old[256] = {};
        // The default "\x01" marks a key that does not exist, which an empty default could not
        // tell from a key with an empty value. On the way back the marker becomes a null value,
        // which deletes the key.
        GetProfileString(section.c_str(), s.key.c_str(), "\x01", old, sizeof old);
        restore.emplace_back(Setting{section, s.key, ""}, old);
        WriteProfileString(section.c_str(), s.key.c_str(), s.value.c_str());
    }
    // Writes the saved values back when run returns, on failures too. It holds a reference, so the
    // vector has to be declared before it.
    struct Restore {
        std::vector<std::pair<Setting, std::string>>& r;
        ~Restore() {
            for (auto& [s, v] : r) WriteProfileString(s.section.c_str(), s.key.c_str(), v == "\x01" ? nullptr : v.c_str());
        }
    } restorer{restore};

    // The settings, as an application takes them: the driver's record, changed in its fields.
    const HINSTANCE drv = LoadLibrary(driver_file.c_str());
    if (drv < 32) return fail("the driver " + driver_file + " cannot be loaded from the tree (error " + std::to_string(drv) + ")");
    // Declared after the restorer and therefore destroyed first: the driver is released before the
    // profile values are written back.
    struct Free {
        HINSTANCE h;
        ~Free() { FreeLibrary(h); }
    } freeDrv{drv};
    auto extDeviceMode = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(drv, "EXTDEVICEMODE", driver_sig::EXTDEVICEMODE);
    auto devCaps = module::get_proc<std::remove_pointer_t<DeviceCapabilitiesProc>>(drv, "DEVICECAPABILITIES", driver_sig::DEVICECAPABILITIES);
    // ENABLE is only checked for presence here. A missing DEVICECAPABILITIES does not stop the
    // job, but a --paper request is then refused because nothing can confirm the paper.
    if (!extDeviceMode || !module::get_proc_checked(drv, "ENABLE", driver_sig::ENABLE))
        return fail("the driver " + printer.driver + " does not export its entry points (ENABLE, EXTDEVICEMODE) yet");
    // The edits below work on raw byte offsets of this record; the highest byte they touch is 404,
    // the upper half of the word at 403.
    std::vector<BYTE> dm(407, 0);
    // DM_COPY has the driver fill the record with its present settings, so whatever no option
    // changes keeps the driver's value.
    if (extDeviceMode(0, drv, dm.data(), device, o.port.c_str(), nullptr, nullptr, DM_COPY) < 0)
        return fail("the driver could not give its settings (EXTDEVICEMODE)");
    // Stores the low byte first, as the 16-bit record expects: 500 becomes F4 01, and -2 becomes
    // FE FF.
    auto put16 = [&](std::size_t at, int v) {
        dm[at] = static_cast<BYTE>(v & 0xFF);
        dm[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    // The DWORD at offset 40 is dmFields of the Windows DEVMODE, whose bits say which standard
    // members are valid. Each standard member changed below therefore also sets its bit.
    DWORD fields = static_cast<DWORD>(dm[40] | (dm[41] << 8) | (dm[42] << 16) | (dm[43] << 24));
    if (!o.paper.empty()) {
        int code = 0;
        // A number is taken as the paper code itself, anything else as a name: "A4" is lowered to
        // "a4" and gives 9. An out-of-range number such as 40000 falls through to the names and is
        // refused there.
        if (!number(o.paper, 1, 32767, code)) {
            std::string lower = o.paper;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto it = paper_names().find(lower);
            if (it == paper_names().end()) return usage_error("unknown paper " + o.paper);
            code = it->second;
        }
        bool offered = false;
        if (devCaps) {
            // The first call, without a buffer, only asks for the count. A count of 512 or more,
            // which includes an error result of -1 seen as a DWORD, leaves the list empty, so the
            // paper is refused.
            const DWORD n = devCaps(device, o.port.c_str(), DC_PAPERS, nullptr, nullptr);
            std::vector<WORD> papers(n < 512 ? n : 0);
            if (!papers.empty()) devCaps(device, o.port.c_str(), DC_PAPERS, reinterpret_cast<LPSTR>(papers.data()), nullptr);
            for (WORD p : papers) offered = offered || p == code;
        }
        if (!offered) return usage_error("the printer does not offer the paper " + o.paper);
        put16(46, code);
        fields |= 0x2;
    }
    if (o.landscape) {
        // 2 is DMORIENT_LANDSCAPE, and 0x1 the DM_ORIENTATION bit that goes with it.
        put16(44, 2);
        fields |= 0x1;
    }
    if (o.copies) {
        put16(54, o.copies);
        fields |= 0x100;
    }
    if (o.color) {
        // The option values match DMCOLOR_MONOCHROME (1) and DMCOLOR_COLOR (2), so they are stored
        // as they are.
        put16(60, o.color);
        fields |= 0x800;
    }
    if (o.resolution) put16(403, o.resolution == 300 ? -1 : -2);  // relative quality
    // This byte, like those at 231 and 403, lies behind the standard members and has no bit in the
    // field mask.
    if (o.mode) dm[155] = o.mode == 2 ? 1 : 0;
    if (o.compression >= 0) dm[231] = static_cast<BYTE>(o.compression);
    // Must come after the last change to fields. On a mask of 0, paper and copies give 0x2 + 0x100
    // = 0x102, stored as 02 01 00 00.
    for (int k = 0; k < 4; ++k) dm[40 + k] = static_cast<BYTE>(fields >> (8 * k));

    const HDC dc = CreateDC(printer.driver.c_str(), device, o.port.c_str(), dm.data());
    if (!dc) return fail(gdi::last_error());
    // A raster driver asks to be fed in bands and reports RC_BANDING; without that bit the pages
    // are taken as HP-GL/2.
    const bool hpgl = (GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING) == 0;
    std::fprintf(stderr, "kit print: the driver prints %s pages at %d x %d dots\n", hpgl ? "HP-GL/2" : "raster",
                 GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    Capture cap;
    if (o.capture) {
        std::error_code ec;
        fs::create_directories(*o.capture, ec);
        // Attached before StartDoc so that the first page is already captured.
        cap.attach(dc, *o.capture, o.port);
    }
    // On LPT1: to LPT4: the job goes through the port to the simulated printer
    // behind it, which logs what it received; on any other port to a file of the
    // tree. Either way the bytes then go to --out under a temporary name.
    const int lpt = LptNumber(o.port);
    // Connected before StartDoc, as the job is later fetched from the simulated printer.
    if (lpt) win::vpd::connect_spooler();
    const std::string jobFile = "C:\\TEMP\\KITPRINT.PRN";
    std::error_code ec;
    // A file left by an earlier run would otherwise pass the existence test after printing and be
    // delivered as this job. A file that is not there is no error.
    fs::remove(fs::path(kit::kit_home()) / (o.win31 ? "tree-win31" : "tree-win95") / "TEMP" / "KITPRINT.PRN", ec);
    // A null output name sends the job to the port the device context was created for; a name
    // diverts it into that file.
    DOCINFO di{sizeof(DOCINFO), "kit print", lpt ? nullptr : jobFile.c_str()};
    // The prompts of the job (manual duplex, an overlay recorded) are modal
    // dialogs: the script's steps answer them while they wait.
    if (o.script) {
        std::ifstream in(*o.script, std::ios::binary);
        if (!in) {
            DeleteDC(dc);
            return fail("cannot read " + o.script->string());
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        // The steps are queued ahead of StartDoc because a prompt holds up the printing call that
        // shows it, leaving no later chance to supply answers.
        if (!win::user::QueueShotScript(text, "", &error)) {
            DeleteDC(dc);
            std::fprintf(stderr, "kit print: %s: %s\n", o.script->string().c_str(), error.c_str());
            return 2;
        }
    }
    SetAbortProc(dc, nullptr);
    if (StartDoc(dc, &di) <= 0) {
        DeleteDC(dc);
        return fail("the driver could not start the document (STARTDOC)");
    }
    // An image is always one page, whatever --pages says. A text file has image.width 0 and prints
    // exactly --pages pages, whether its lines need more or fewer.
    const int pages = builtin || !image.width ? o.pages : 1;
    for (int p = 0; p < pages; ++p) {
        StartPage(dc);
        // A blank document matches none of the branches, so its page is started and ended with
        // nothing drawn. Text pages take 60 lines each: page index 1 starts at line index 60.
        if (o.document == "test") draw_test_page(dc, p);
        else if (image.width) draw_image_page(dc, image);
        else if (!builtin) draw_text_page(dc, lines, static_cast<std::size_t>(p) * 60, 60);
        // A failed page ends the whole job: AbortDoc drops the document before its context is
        // deleted.
        if (EndPage(dc) <= 0) {
            AbortDoc(dc);
            DeleteDC(dc);
            return fail("the driver failed page " + std::to_string(p + 1));
        }
    }
    if (EndDoc(dc) <= 0) {
        DeleteDC(dc);
        return fail("the driver could not end the document (ENDDOC)");
    }
    DeleteDC(dc);
    // Capture problems do not interrupt the printing; they are reported here, before anything is
    // written to --out.
    if (!cap.error().empty()) return fail(cap.error());
    // Steps left over mean that an expected prompt never appeared, so the run counts as failed and
    // --out stays untouched.
    if (win::user::ScriptStepsLeft() != 0) return fail("the job ended before the script did");
    const fs::path treeRoot = fs::path(kit::kit_home()) / (o.win31 ? "tree-win31" : "tree-win95");
    const fs::path hostJob = treeRoot / "TEMP" / "KITPRINT.PRN";
    // The data is gathered under this name beside the target and renamed only when complete, so a
    // failed write does not leave half a job under the --out name.
    const fs::path tmp = o.out.string() + ".tmp";
    std::string printerLog;
    if (lpt) {
        const auto jobs = win::vpd::jobs(lpt);
        if (jobs.empty()) return fail("the printer on " + o.port + " received no job");
        const std::string logName = "PRINTER" + std::to_string(lpt) + ".LOG";
        // The log is an extra: when it cannot be written, printerLog stays empty, its line is not
        // printed and the job still succeeds.
        if (win::vpd::write_printer_log(lpt, ("C:\\WINDOWS\\" + logName).c_str()))
            printerLog = (treeRoot / "WINDOWS" / logName).string();
        // A job of several passes (manual duplex) reaches the printer as
        // several spool jobs: all of them, in the order they came.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& job : jobs)
            f.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
        // Closing flushes the last buffered bytes, so a full disk may show only now; the stream
        // has to be tested after it.
        f.close();
        // Turns the stream's failure into ec, so that both branches share the rename and the error
        // exit below.
        if (!f) ec = std::make_error_code(std::errc::io_error);
    } else {
        if (!fs::exists(hostJob, ec)) return fail("the spooler delivered no printer data");
        fs::copy_file(hostJob, tmp, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) fs::rename(tmp, o.out, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail("cannot write " + o.out.string());
    }
    std::printf("printer data: %s (%ju bytes)\n", o.out.string().c_str(), static_cast<std::uintmax_t>(fs::file_size(o.out, ec)));
    for (const fs::path& f : cap.written()) std::printf("page: %s\n", f.string().c_str());
    if (!printerLog.empty()) std::printf("printer log: %s\n", printerLog.c_str());
    return 0;
}

// run is local to this file, so the pointer handed over here is how the command reaches it.
const kit::KitCommand kPrint("print", "print a document through the driver into a printer-data file", &run);

}  // namespace
