/*
 * Emulates the registry calls on an in-memory tree of keys and values, kept in one text file in
 * the Windows directory. A call on a key loads the store if needed, turns its handle into a root
 * and a path, and walks the tree from there. A change goes through commit, which rewrites the
 * whole file, or reloads the store if that fails. Handles hold paths instead of pointers, so they
 * survive such a reload. The helpers in reg seed values, group changes into one write and plant a
 * query error.
 */
#include "platform/advapi/registry.h"

#include "platform/kernel/dospath.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/rewrite.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

namespace win {
namespace {

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Subkeys are held by pointer, so a Key keeps its address while siblings are added. Values lie
// directly in their vector, so a Value pointer is good only until the next insertion or removal.
struct Key {
    std::string name;
    std::vector<std::unique_ptr<Key>> subkeys;  // in creation order
    std::vector<Value> values;
};

// Letters compare without case in code page 1252, one byte per character, so "ICMPath" equals
// "icmpath" and names of different lengths can be refused at once.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp1252_lower(static_cast<BYTE>(a[i])) != cp1252_lower(static_cast<BYTE>(b[i]))) return false;
    return true;
}

Key* child(Key& k, std::string_view name) {
    for (auto& c : k.subkeys)
        if (same_name(c->name, name)) return c.get();
    return nullptr;
}

Value* value_of(Key& k, std::string_view name) {
    for (auto& v : k.values)
        if (same_name(v.name, name)) return &v;
    return nullptr;
}

// Root names of the file and the handles.
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
// A root's index in kRootNames is also its index in Store::roots and its handle's distance from
// HKEY_CLASSES_ROOT, so the three orders must stay the same.
constexpr int kRoots = 3;

struct Store {
    bool loaded = false;
    // The file the roots belong to; ensure_loaded compares it to notice that the current tree has
    // changed.
    std::filesystem::path host;
    Key roots[kRoots];
    std::string fail_name;
    LONG fail_error = 0;
    int batch = 0;       // nesting of begin_batch
    bool pending = false;  // changes not yet written
};

Store& store() {
    static Store s;
    return s;
}

// An open key: its root and the names down to it.
struct OpenKey {
    int root = 0;
    // Names as the caller spelled them, which is enough because lookups ignore case. Empty when
    // the handle stands for the root itself.
    std::vector<std::string> path;
};

// The handles given out by open_handle and not yet closed. The OpenKey behind each is deleted by
// RegCloseKey or by the reset.
std::vector<HANDLE>& open_keys() {
    static std::vector<HANDLE> v;
    return v;
}

// Clears memory only: open keys, a planted error and batch changes not yet written are dropped,
// while the file stays and is read again by the next call that needs the store.
void reset_registry() {
    for (HANDLE h : open_keys()) delete handle_object<OpenKey>(h, HandleKind::Other);
    open_keys().clear();
    Store& s = store();
    s = Store{};
}
ResetRegistration reset_registration(&reset_registry);

void list_keys(std::vector<LiveResource>& out) {
    for (HANDLE h : open_keys()) {
        LiveResource r;
        r.kind = "hkey";
        r.handle = h;
        r.serial = h;
        // A handle whose object cannot be found is still listed, only without its path.
        if (auto* k = static_cast<OpenKey*>(handle_peek(h, HandleKind::Other))) {
            r.what = kRootNames[k->root];
            for (const auto& n : k->path) r.what += "\\" + n;
        }
        out.push_back(std::move(r));
    }
}
LeakRegistration leak_registration(&list_keys);

// ---- the file ---------------------------------------------------------------
// "KITREG 1", then per key "K <root>\<name>\..." (parents before children, in
// creation order) followed by its values "V =<name> <type> <hex bytes>".
// Names are escaped: '%', blanks, '\' and control characters as %XX.

std::string escape(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        // A blank separates the fields of a value line and a backslash the names of a path, so
        // neither may stand raw, and a line feed would split the line. "My Key" becomes
        // "My%20Key". The loop variable is unsigned so that bytes from 0x80 up do not count as
        // below 0x20.
        if (c == '%' || c == ' ' || c == '\\' || c < 0x20 || c == 0x7F) {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be present: in "A%2" the sign is at index 1, and 1 + 2 reaches the size
        // 3, so the name is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        const int v = std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16);
        out += static_cast<char>(v);
        i += 2;
    }
    return out;
}

// Values must come before the subkeys, because parse gives a value line to the key line read last.
// A key without values still gets its own line and so survives a reload. The seeded port name is
// written as "V =PortName 1 4C50543100", type 1 being REG_SZ.
void write_key(std::string& out, const Key& k, const std::string& path) {
    out += "K " + path + "\n";
    for (const auto& v : k.values) {
        char head[32];
        std::snprintf(head, sizeof head, " %lu ", static_cast<unsigned long>(v.type));
        out += "V =" + escape(v.name) + head;
        for (BYTE b : v.data) {
            char x[3];
            std::snprintf(x, sizeof x, "%02X", b);
            out += x;
        }
        out += "\n";
    }
    for (const auto& c : k.subkeys) write_key(out, *c, path + "\\" + escape(c->name));
}

std::string serialise() {
    std::string out = "KITREG 1\n";
    for (int r = 0; r < kRoots; ++r) write_key(out, store().roots[r], kRootNames[r]);
    return out;
}

// On a false return the roots may already be filled in part, so the caller must discard them.
bool parse(const std::string& text, Key (&roots)[kRoots]) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "KITREG 1") return false;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.rfind("K ", 0) == 0) {
            std::string_view rest = std::string_view(line).substr(2);
            const auto slash = rest.find('\\');
            const std::string_view root = rest.substr(0, slash);
            int r = 0;
            while (r < kRoots && root != kRootNames[r]) ++r;
            if (r == kRoots) return false;
            current = &roots[r];
            // Each round cuts off the text up to the first backslash and takes the name before the
            // next one. "HKEY_LOCAL_MACHINE\Software\Microsoft" gives "Software", then
            // "Microsoft", then stops for want of a backslash. Names are unescaped only after the
            // cut, so an escaped backslash never splits one. Missing parents are created on the
            // way.
            while (slash != std::string_view::npos && !rest.empty()) {
                const auto at = rest.find('\\');
                if (at == std::string_view::npos) break;
                rest.remove_prefix(at + 1);
                const auto end = rest.find('\\');
                auto name = unescape(rest.substr(0, end));
                if (!name || name->empty()) return false;
                Key* c = child(*current, *name);
                if (c == nullptr) {
                    current->subkeys.push_back(std::make_unique<Key>());
                    c = current->subkeys.back().get();
                    c->name = *name;
                }
                current = c;
            }
        } else if (line.rfind("V =", 0) == 0 && current != nullptr) {
            std::istringstream v(line.substr(3));
            std::string name, hex;
            unsigned long type = 0;
            v >> name >> type;
            v >> hex;  // empty for a value without bytes
            if (name == "=" ) name.clear();
            auto n = unescape(name);
            // Two hex digits make one byte, so an odd count condemns the line and with it the
            // whole text.
            if (!n || hex.size() % 2 != 0) return false;
            Value value{*n, static_cast<DWORD>(type), {}};
            for (std::size_t i = 0; i < hex.size(); i += 2)
                value.data.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            current->values.push_back(std::move(value));
        } else {
            return false;
        }
    }
    return true;
}

// Returns the key at the end of the path, creating missing levels, or the starting key for an
// empty list. It changes memory only; writing the file is left to the caller.
Key* make_path(Key& from, const std::vector<std::string>& names) {
    Key* k = &from;
    for (const auto& n : names) {
        Key* c = child(*k, n);
        if (c == nullptr) {
            k->subkeys.push_back(std::make_unique<Key>());
            c = k->subkeys.back().get();
            c->name = n;
        }
        k = c;
    }
    return k;
}

// The bytes of a REG_SZ value, with the closing NUL counted: "LPT1" gives five.
std::vector<BYTE> sz(const std::string& s) {
    std::vector<BYTE> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// What Windows 95 setup leaves in a fresh registry that the kit's programs read.
void seed_fresh(Key (&roots)[kRoots]) {
    // Index 2 is HKEY_LOCAL_MACHINE in kRootNames.
    Key& lm = roots[2];
    Key* setup = make_path(lm, {"Software", "Microsoft", "Windows", "CurrentVersion", "Setup"});
    setup->values.push_back({"ICMPath", REG_SZ, sz(tree::system_dir() + "\\COLOR")});
    make_path(lm, {"Software", "Microsoft", "Windows", "CurrentVersion", "Fonts"});
    Key* port = make_path(lm, {"Enum", "Root", "*PNP0401", "0000"});
    port->values.push_back({"PortName", REG_SZ, sz("LPT1")});
}

std::string store_dos_path() { return tree::windows_dir() + "\\REGISTRY.DAT"; }

bool save() {
    const auto r = dospath::resolve(store_dos_path());
    if (r.error != 0) return false;
    return files::replace_host_file(r, serialise());
}

// Loads the store of the current tree; false when there is none (no tree, or
// a Windows 3.1 tree).
bool ensure_loaded() {
    if (!tree::exists() || tree::flavour() != WindowsFlavour::Win95) return false;
    Store& s = store();
    const auto r = dospath::resolve(store_dos_path());
    if (r.error != 0) return false;
    // Comparing the path as well makes a switch to another tree load that tree's file instead of
    // answering from the old one.
    if (s.loaded && s.host == r.host) return true;
    for (auto& k : s.roots) k = Key{};
    s.host = r.host;
    s.loaded = true;
    std::string text;
    if (r.exists && files::read_host_file(r.host, text)) {
        // Parsing goes into local roots, so a text that fails halfway leaves none of its keys in
        // the store; the fresh seed is used instead.
        Key roots[kRoots];
        if (parse(text, roots)) {
            for (int i = 0; i < kRoots; ++i) s.roots[i] = std::move(roots[i]);
            return true;
        }
    }
    seed_fresh(s.roots);
    // The result is not passed on: even when the seed cannot be written, the call goes on with the
    // store in memory.
    save();
    return true;
}

// Undoes an in-memory change whose file could not be written.
LONG commit() {
    // During a batch, success means only that the change is in memory; end_batch does the writing.
    if (store().batch > 0) {
        store().pending = true;
        return ERROR_SUCCESS;
    }
    if (save()) return ERROR_SUCCESS;
    // Clearing the flag forces a reload that replaces the keys under every root. Key and Value
    // pointers taken before commit are dead after a failure, so callers must not touch them again.
    // When a batch ends this way, all its unwritten changes are lost together.
    store().loaded = false;
    ensure_loaded();
    return static_cast<LONG>(ERROR_WRITE_FAULT);
}

// Empty parts are dropped, so "\A\\B\" gives "A" and "B". A null or empty string gives no names,
// which to open_or_create means the key of the handle itself.
std::vector<std::string> split(LPCSTR sub) {
    std::vector<std::string> out;
    if (sub == nullptr) return out;
    std::string_view s = sub;
    while (!s.empty()) {
        const auto at = s.find('\\');
        const std::string_view part = s.substr(0, at);
        if (!part.empty()) out.emplace_back(part);
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return out;
}

// The key a handle stands for, with its root and path; `error` says why not.
struct Where {
    // Stays -1 whenever error is set, so error must be checked before this is used as an index.
    int root = -1;
    std::vector<std::string> path;
    LONG error = 0;
};

Where where(HKEY key) {
    Where w;
    if (!ensure_loaded()) {
        w.error = static_cast<LONG>(ERROR_CALL_NOT_IMPLEMENTED);
        return w;
    }
    // The predefined handles are consecutive numbers and need no open call; their path is empty.
    if (key >= HKEY_CLASSES_ROOT && key < HKEY_CLASSES_ROOT + kRoots) {
        w.root = static_cast<int>(key - HKEY_CLASSES_ROOT);
        return w;
    }
    // Numbers from 0x10000 up are refused before the cast to HANDLE. The search in open_keys then
    // proves that the object is an OpenKey, since the handle kind Other alone does not say so;
    // only after it is the pointer used.
    auto* k = key < 0x10000 ? static_cast<OpenKey*>(handle_peek(static_cast<HANDLE>(key), HandleKind::Other)) : nullptr;
    if (k == nullptr || std::find(open_keys().begin(), open_keys().end(), static_cast<HANDLE>(key)) == open_keys().end()) {
        w.error = static_cast<LONG>(ERROR_INVALID_HANDLE);
        return w;
    }
    w.root = k->root;
    w.path = k->path;
    return w;
}

Key* find(int root, const std::vector<std::string>& path) {
    Key* k = &store().roots[root];
    for (const auto& n : path) {
        k = child(*k, n);
        if (k == nullptr) return nullptr;
    }
    return k;
}

// The key of a handle; nullptr and the error when it is not there.
Key* key_of(HKEY key, LONG& error) {
    Where w = where(key);
    error = w.error;
    if (error != 0) return nullptr;
    Key* k = find(w.root, w.path);
    // The handle is open but its path leads nowhere, as after RegDeleteKey on the key or one of
    // its parents. Creating the same path again makes the handle work again.
    if (k == nullptr) error = static_cast<LONG>(ERROR_KEY_DELETED);
    return k;
}

// The new OpenKey belongs to the handle once it is listed; if no handle can be had, it is deleted
// here and the result is left alone.
LONG open_handle(int root, std::vector<std::string> path, HKEY* result) {
    auto* k = new OpenKey{root, std::move(path)};
    const HANDLE h = handle_alloc(HandleKind::Other, k);
    if (h == 0) {
        delete k;
        return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    }
    open_keys().push_back(h);
    *result = h;
    return ERROR_SUCCESS;
}

LONG open_or_create(HKEY key, LPCSTR sub, HKEY* result, bool create, DWORD* disposition) {
    // The result is zeroed straight after this check, so later failures leave the caller with 0
    // instead of an old handle.
    if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = 0;
    Where w = where(key);
    if (w.error != 0) return w.error;
    Key* base = find(w.root, w.path);
    if (base == nullptr) return static_cast<LONG>(ERROR_KEY_DELETED);
    const auto names = split(sub);
    Key* k = base;
    bool made = false;
    // An open stops at the first missing name with nothing changed, while a create fills in each
    // missing level. With "A\B\C" and only A present, B and C are made and the disposition is
    // REG_CREATED_NEW_KEY.
    for (const auto& n : names) {
        Key* c = child(*k, n);
        if (c == nullptr) {
            if (!create) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
            k->subkeys.push_back(std::make_unique<Key>());
            c = k->subkeys.back().get();
            c->name = n;
            made = true;
        }
        k = c;
    }
    if (made) {
        // After a failed write the new keys are gone again and k is dead, so no handle is made.
        if (const LONG e = commit(); e != 0) return e;
    }
    if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    auto path = w.path;
    path.insert(path.end(), names.begin(), names.end());
    return open_handle(w.root, std::move(path), result);
}

}  // namespace

// Options and access rights are ignored: a handle opened here can also be used for writing.
LONG RegOpenKeyEx(HKEY key, LPCSTR sub_key, DWORD, DWORD, HKEY* result) {
    return open_or_create(key, sub_key, result, false, nullptr);
}
LONG RegOpenKey(HKEY key, LPCSTR sub_key, HKEY* result) { return open_or_create(key, sub_key, result, false, nullptr); }
LONG RegCreateKeyEx(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, DWORD, void*, HKEY* result, DWORD* disposition) {
    return open_or_create(key, sub_key, result, true, disposition);
}
LONG RegCreateKey(HKEY key, LPCSTR sub_key, HKEY* result) { return open_or_create(key, sub_key, result, true, nullptr); }

LONG RegQueryValueEx(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    LONG error = 0;
    Key* k = key_of(key, error);
    if (k == nullptr) return error;
    if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const std::string n = name ? name : "";
    Store& s = store();
    // A planted error is used up by the first query for its name, under whichever key, and comes
    // before the lookup, so the value need not exist.
    if (s.fail_error != 0 && same_name(s.fail_name, n)) {
        const LONG e = s.fail_error;
        s.fail_error = 0;
        return e;
    }
    Value* v = value_of(*k, n);
    if (v == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // The type is reported even when the buffer turns out too small.
    if (type) *type = v->type;
    const DWORD needed = static_cast<DWORD>(v->data.size());
    if (size == nullptr) return ERROR_SUCCESS;
    if (data == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // The size is set to what is needed and no data is copied: for "LPT1" a 4-byte buffer gets
    // ERROR_MORE_DATA and the size 5.
    if (*size < needed) {
        *size = needed;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    if (needed) std::memcpy(data, v->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    LONG error = 0;
    Key* k = key_of(key, error);
    if (k == nullptr) return error;
    if (data == nullptr && size != 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (type == REG_DWORD && size != 4) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    std::vector<BYTE> bytes(data, data + size);
    // A string is kept with its NUL, whether or not the caller counted it.
    if (type == REG_SZ && (bytes.empty() || bytes.back() != 0)) bytes.push_back(0);
    const std::string n = name ? name : "";
    // An existing value is replaced in place and keeps its position and the spelling of its name;
    // a null name stands for the empty one.
    if (Value* v = value_of(*k, n)) {
        v->type = type;
        v->data = std::move(bytes);
    } else {
        k->values.push_back({n, type, std::move(bytes)});
    }
    return commit();
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD*, LPSTR, DWORD*, FILETIME*) {
    LONG error = 0;
    Key* k = key_of(key, error);
    if (k == nullptr) return error;
    if (name == nullptr || name_size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // Indexes follow creation order and close up after a deletion: once subkey 0 is deleted, the
    // former subkey 1 answers to 0.
    if (index >= k->subkeys.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const std::string& n = k->subkeys[index]->name;
    // On entry the size counts the NUL, on return it does not: "Setup" needs 6 and reports 5.
    if (*name_size < n.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(name, n.c_str(), n.size() + 1);
    *name_size = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size) {
    // The size comes by value, so the length found is not handed back.
    DWORD n = size;
    return RegEnumKeyEx(key, index, name, &n, nullptr, nullptr, nullptr, nullptr);
}

LONG RegDeleteKey(HKEY key, LPCSTR sub_key) {
    LONG error = 0;
    Key* k = key_of(key, error);
    if (k == nullptr) return error;
    const auto names = split(sub_key);
    // The key of the handle itself cannot be deleted; at least one name below it is required.
    if (names.empty()) return static_cast<LONG>(ERROR_BADKEY);
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        k = child(*k, names[i]);
        if (k == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    auto& list = k->subkeys;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return same_name(c->name, names.back()); });
    if (it == list.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Erasing the entry destroys the key with all its values and subkeys, as on Windows 95.
    // Handles open below it stay listed and report ERROR_KEY_DELETED from then on.
    list.erase(it);
    return commit();
}

LONG RegDeleteValue(HKEY key, LPCSTR name) {
    LONG error = 0;
    Key* k = key_of(key, error);
    if (k == nullptr) return error;
    const std::string n = name ? name : "";
    auto& list = k->values;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Value& v) { return same_name(v.name, n); });
    if (it == list.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    list.erase(it);
    return commit();
}

LONG RegCloseKey(HKEY key) {
    // Predefined roots were never allocated, so closing one does nothing and succeeds.
    if (key >= HKEY_CLASSES_ROOT && key < HKEY_CLASSES_ROOT + kRoots) return ERROR_SUCCESS;
    auto& keys = open_keys();
    const auto it = key < 0x10000 ? std::find(keys.begin(), keys.end(), static_cast<HANDLE>(key)) : keys.end();
    if (it == keys.end()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The object is fetched through the handle, so it must go before the handle is freed, and the
    // list entry goes last because both calls read the handle from it.
    delete handle_object<OpenKey>(*it, HandleKind::Other, "RegCloseKey");
    handle_free(*it, HandleKind::Other, "RegCloseKey");
    keys.erase(it);
    return ERROR_SUCCESS;
}

namespace reg {

std::string file_path() { return store_dos_path(); }

// Shows the store in memory, including batch changes not yet in the file.
std::string dump() { return ensure_loaded() ? serialise() : std::string(); }

// The path is taken below HKEY_LOCAL_MACHINE and missing keys are created. Unlike RegSetValueEx,
// this stores the bytes exactly as given, with no size check and no added NUL.
bool seed(const std::string& key_path, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    if (!ensure_loaded()) return false;
    Key* k = make_path(store().roots[2], split(key_path.c_str()));
    if (Value* v = value_of(*k, name)) {
        v->type = type;
        v->data = data;
    } else {
        k->values.push_back({name, type, data});
    }
    return commit() == 0;
}

bool seed_string(const std::string& key_path, const std::string& name, const std::string& text) {
    return seed(key_path, name, REG_SZ, sz(text));
}

void begin_batch() { ++store().batch; }

bool end_batch() {
    Store& s = store();
    // Only the outermost end writes, and only if something changed. A call without an open batch
    // returns true and does nothing.
    if (s.batch == 0 || --s.batch > 0 || !s.pending) return true;
    s.pending = false;
    return commit() == ERROR_SUCCESS;
}

// One error can be waiting at a time: a second call replaces the first, and an error of 0 cancels
// it.
void fail_next_query(const std::string& value_name, LONG error) {
    store().fail_name = value_name;
    store().fail_error = error;
}

}  // namespace reg
}  // namespace win
