/*
 * Stores typed data entries per printer in one file of a Windows 95 tree and serves them through a
 * get and a set call. Nothing is cached: an operation parses the whole file with load, searches
 * the resulting list, and, if it changed something, writes the whole list back with save.
 * store_file decides whether there is a store at all. The only state kept in memory is Faults,
 * which lets a test force results and count the set calls.
 */
#include "platform/spooler/printerdata.h"

#include <cstring>
#include <string_view>

#include "platform/kernel/dospath.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/rewrite.h"
#include "platform/kernel/tree.h"

namespace win::spool {
namespace {

// PRINTERS.DAT: "KPD1", a 16-bit printer count, then per printer its name
// (8-bit length and bytes) and a 16-bit entry count, and per entry its key
// (kind byte 0 = name with 8-bit length and bytes, 1 = 16-bit number), the
// 32-bit type, the 32-bit size and the bytes. Little-endian throughout.
constexpr char kMagic[4] = {'K', 'P', 'D', '1'};
// Checked by load, where a larger size marks the file as damaged, and by DRVSETPRINTERDATA, which
// refuses such data.
constexpr std::size_t kMaxEntryBytes = 0x10000;

struct Entry {
    // Tells which of number and name is the key; the other one is not written to the file.
    bool numbered = false;
    std::uint16_t number = 0;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Printer {
    std::string name;
    std::vector<Entry> entries;
};

struct Faults {
    DWORD getResult = 0;
    // How many more calls will answer getResult; each forced answer takes one off, and at 0 calls
    // work normally. setCount does the same for the set call.
    int getCount = 0;
    DWORD setResult = 0;
    int setCount = 0;
    int setCalls = 0;
};

Faults& faults() {
    static Faults f;
    return f;
}

void reset_printer_data() { faults() = Faults{}; }
ResetRegistration reg(&reset_printer_data);

std::optional<dospath::Resolved> store_file() {
    // Other trees have no store, which the driver calls report as ERROR_CALL_NOT_IMPLEMENTED.
    if (!tree::exists() || tree::flavour() != WindowsFlavour::Win95) return std::nullopt;
    dospath::Resolved r = dospath::resolve(tree::windows_dir() + "\\PRINTERS.DAT");
    if (r.error != 0 || r.is_dir) return std::nullopt;
    // A file that does not exist yet is still returned, so that the first save can create it.
    return r;
}

// A bounded reader: any count that runs past the bytes fails the whole parse.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    // Once false it stays false: take then gives 0 and span gives nothing, so callers may read on
    // and check once at the end.
    bool ok = true;
    std::uint32_t take(int width) {
        // at never passes the end of the bytes, so the subtraction cannot wrap.
        if (!ok || bytes.size() - at < static_cast<std::size_t>(width)) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        // Each char becomes a BYTE first, since a signed char from 0x80 up would spread ones over
        // the higher bits. Bytes 02 01 give 0x0102, or 258.
        for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(static_cast<BYTE>(bytes[at + i])) << (8 * i);
        at += static_cast<std::size_t>(width);
        return v;
    }
    std::string_view span(std::size_t n) {
        if (!ok || bytes.size() - at < n) {
            ok = false;
            return {};
        }
        std::string_view s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

// A damaged store reads as empty: the drivers rebuild what they miss.
std::vector<Printer> load() {
    std::vector<Printer> out;
    const auto file = store_file();
    std::string bytes;
    if (!file || !file->exists || !files::read_host_file(file->host, bytes)) return out;
    Reader r{bytes};
    if (r.span(4) != std::string_view(kMagic, 4)) return {};
    const std::uint32_t printers = r.take(2);
    // Testing ok here keeps a false count from adding thousands of empty printers after the bytes
    // have run out.
    for (std::uint32_t p = 0; p < printers && r.ok; ++p) {
        Printer pr;
        pr.name = std::string(r.span(r.take(1)));
        const std::uint32_t entries = r.take(2);
        for (std::uint32_t e = 0; e < entries && r.ok; ++e) {
            Entry en;
            en.numbered = r.take(1) != 0;
            if (en.numbered)
                en.number = static_cast<std::uint16_t>(r.take(2));
            else
                en.name = std::string(r.span(r.take(1)));
            en.type = r.take(4);
            const std::uint32_t size = r.take(4);
            // Marked as failed before the span, which then returns nothing for the oversized
            // entry.
            if (size > kMaxEntryBytes) r.ok = false;
            const std::string_view data = r.span(size);
            en.data.assign(data.begin(), data.end());
            pr.entries.push_back(std::move(en));
        }
        out.push_back(std::move(pr));
    }
    // Bytes left over after the last printer also count as damage, and the printers already read
    // are dropped.
    if (!r.ok || r.at != bytes.size()) return {};
    return out;
}

// Counterpart of Reader::take. Bits above the width are dropped, so lengths must fit: 256 in one
// byte would be written as 0.
void put(std::string& s, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool save(const std::vector<Printer>& printers) {
    const auto file = store_file();
    if (!file) return false;
    std::string s(kMagic, 4);
    put(s, static_cast<std::uint32_t>(printers.size()), 2);
    // Fields must go out in the order in which load takes them.
    for (const Printer& p : printers) {
        put(s, static_cast<std::uint32_t>(p.name.size()), 1);
        s += p.name;
        put(s, static_cast<std::uint32_t>(p.entries.size()), 2);
        for (const Entry& e : p.entries) {
            put(s, e.numbered ? 1 : 0, 1);
            if (e.numbered) {
                put(s, e.number, 2);
            } else {
                put(s, static_cast<std::uint32_t>(e.name.size()), 1);
                s += e.name;
            }
            put(s, e.type, 4);
            put(s, static_cast<std::uint32_t>(e.data.size()), 4);
            s.append(e.data.begin(), e.data.end());
        }
    }
    return files::replace_host_file(*file, s);
}

// The result points into the caller's vector and is valid only until that vector grows or shrinks.
Printer* find_printer(std::vector<Printer>& printers, std::string_view name) {
    for (Printer& p : printers)
        if (dospath::equal_nocase(p.name, name)) return &p;
    return nullptr;
}

bool same_key(const Entry& e, LPCSTR entry) {
    // A key is either a small number carried in the pointer or a real string, so this test must
    // come first: a number must not be read as an address.
    if (IsPrinterDataNumber(entry))
        return e.numbered && e.number == static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(entry));
    return !e.numbered && dospath::equal_nocase(e.name, entry);
}

Entry* find_entry(Printer& p, LPCSTR entry) {
    for (Entry& e : p.entries)
        if (same_key(e, entry)) return &e;
    return nullptr;
}

// Names longer than a length byte holds are not names a printer can have.
bool name_fits(LPCSTR s) { return s != nullptr && std::strlen(s) < 256; }

}  // namespace

bool AddPrinter(const std::string& name, const std::string& model) {
    if (!store_file() || name.empty() || name.size() > 255) return false;
    auto printers = load();
    Printer* p = find_printer(printers, name);
    // A printer that is already there keeps its other entries and gets only a new model.
    if (p == nullptr) {
        printers.push_back(Printer{name, {}});
        p = &printers.back();
    }
    Entry* m = find_entry(*p, INT_PD_PRINTER_MODEL());
    if (m == nullptr) {
        p->entries.push_back(Entry{true, 2, {}, REG_SZ, {}});
        m = &p->entries.back();
    }
    m->type = REG_SZ;
    m->data.assign(model.begin(), model.end());
    // The terminating NUL is part of the stored value, so a model of 3 characters takes 4 bytes.
    m->data.push_back(0);
    return save(printers);
}

bool RemovePrinter(const std::string& name) {
    auto printers = load();
    for (auto it = printers.begin(); it != printers.end(); ++it) {
        if (dospath::equal_nocase(it->name, name)) {
            printers.erase(it);
            return save(printers);
        }
    }
    // An unknown name leaves the file unwritten.
    return false;
}

// Bypasses the forced failures, so a test can look at the store without using one up. No value
// means no such printer or entry; an empty vector means an entry without data.
std::optional<std::vector<BYTE>> PrinterDataEntry(const std::string& printer, LPCSTR entry) {
    auto printers = load();
    Printer* p = find_printer(printers, printer);
    if (p == nullptr) return std::nullopt;
    const Entry* e = find_entry(*p, entry);
    if (e == nullptr) return std::nullopt;
    return e->data;
}

void FailGetPrinterData(DWORD result, int count) {
    faults().getResult = result;
    faults().getCount = count;
}

void FailSetPrinterData(DWORD result, int count) {
    faults().setResult = result;
    faults().setCount = count;
}

int SetPrinterDataCalls() { return faults().setCalls; }

}  // namespace win::spool

namespace win {

using namespace spool;

DWORD DRVGETPRINTERDATA(LPCSTR printer, LPCSTR entry, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    if (!store_file()) return ERROR_CALL_NOT_IMPLEMENTED;
    // Comes after the store check, so calls on a tree without a store do not use up forced
    // results.
    if (faults().getCount > 0) {
        --faults().getCount;
        return faults().getResult;
    }
    if (!name_fits(printer) || entry == nullptr || (!IsPrinterDataNumber(entry) && !name_fits(entry)))
        return ERROR_INVALID_PARAMETER;
    auto printers = load();
    Printer* p = find_printer(printers, printer);
    const Entry* e = p != nullptr ? find_entry(*p, entry) : nullptr;
    if (e == nullptr) return ERROR_FILE_NOT_FOUND;
    // Size and type are filled in before the buffer is judged, so a caller can pass null data to
    // learn the size. For a 4-byte entry and a 2-byte buffer, *needed is 4 and nothing is copied.
    if (needed != nullptr) *needed = static_cast<DWORD>(e->data.size());
    if (type != nullptr) *type = e->type;
    if (data == nullptr || size < e->data.size()) return ERROR_MORE_DATA;
    if (!e->data.empty()) std::memcpy(data, e->data.data(), e->data.size());
    return ERROR_SUCCESS;
}

DWORD DRVSETPRINTERDATA(LPCSTR printer, LPCSTR entry, DWORD type, const BYTE* data, DWORD size) {
    if (!store_file()) return ERROR_CALL_NOT_IMPLEMENTED;
    // Refused and forced calls count as well, but not calls made where there is no store.
    ++faults().setCalls;
    if (faults().setCount > 0) {
        --faults().setCount;
        return faults().setResult;
    }
    if (!name_fits(printer) || entry == nullptr || (!IsPrinterDataNumber(entry) && !name_fits(entry)) ||
        (data == nullptr && size != 0) || size > kMaxEntryBytes)
        return ERROR_INVALID_PARAMETER;
    // Entry number 2 holds the model, which AddPrinter writes; this call refuses it, whether or
    // not the printer exists.
    if (same_key(Entry{true, 2, {}, 0, {}}, entry)) return ERROR_ACCESS_DENIED;
    auto printers = load();
    Printer* p = find_printer(printers, printer);
    // Setting data does not create a printer; AddPrinter has to come first.
    if (p == nullptr) return ERROR_FILE_NOT_FOUND;
    Entry* e = find_entry(*p, entry);
    // The same value again changes nothing: the store is left as it is
    // (a settings dialog stores its record at every update, OK or Cancel).
    if (e != nullptr && e->type == type && e->data.size() == size &&
        (size == 0 || std::memcmp(e->data.data(), data, size) == 0))
        return ERROR_SUCCESS;
    if (e == nullptr) {
        Entry n;
        n.numbered = IsPrinterDataNumber(entry);
        if (n.numbered)
            n.number = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(entry));
        else
            n.name = entry;
        p->entries.push_back(std::move(n));
        // Taken after the push_back, which may have moved the entries.
        e = &p->entries.back();
    }
    e->type = type;
    // The old value is replaced whole, whatever its length. Null data gets here only with size 0
    // and leaves the entry empty.
    e->data.assign(data, data + size);
    return save(printers) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace win
