// State shared by the port driver (bidi.cpp) and the printer (printer.cpp).
#pragma once

#include <array>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/vpd/vpd.h"

namespace win::vpd::detail {

// The printer's input parser: one byte at a time, so a request cut by the
// send limit or split across calls parses the same.
struct Parser {
    enum class Mode { pcl, pjl, hpgl } mode = Mode::pcl;
    enum class Esc { none, start, group, value } esc = Esc::none;
    char param = 0;
    char group = 0;
    std::string value;      // sign, digits and point of the current parameter
    std::string line;       // the PJL line being collected
    bool line_too_long = false;
    std::uint64_t skip = 0;  // binary data still to pass over (after #W, &p#X)
    Road road = Road::job;
};

struct Chunk {
    DWORD due = 0;
    std::vector<BYTE> bytes;
};

struct Printer {
    PrinterSetup setup;
    bool present = true;
    bool online = true;
    bool busy = false;
    bool paper_out = false;
    DWORD code = kCodeReady;
    std::optional<std::string> text;  // set by set_status; else the code's text
    bool ustatus = false;
    bool maker_status = false;
    Language language = Language::english;
    Parser parser;
    std::vector<Received> received;
    std::vector<Command> commands;
    std::vector<Reply> replies;
    std::vector<Delivery> deliveries;
    std::vector<std::string> journal;  // every event in order, for the text log
};

struct Port {
    VxdThunk* holder = nullptr;
    const void* holder_ds = nullptr;
    std::deque<BYTE> rx;
    WORD last_failure = 0;
    std::uint64_t dropped = 0;
    std::deque<Chunk> pending;  // in order of arrival
};

struct Forced {
    WORD ax;
    bool carry;
};

struct State {
    bool loaded = true;
    bool id_empty = false;
    std::string id = kDefaultId;
    std::string version = kDefaultVersion;
    std::map<WORD, Forced> forced;
    std::array<Printer, kPorts> printers{};
    std::array<Port, kPorts> ports{};
    int last_claim = 0;  // port of the most recent successful claim (1Ch)
    std::vector<CallRecord> calls;
};

State& state();
Printer& printer(int port);  // port 1-4
Port& port_state(int port);

// Feeds bytes from a road into the printer's parser (replies are scheduled).
void feed(int port, Road road, const BYTE* data, std::size_t n);
// Puts a reply on the back channel with the set-up's fault knobs, delays and chunks.
void send_reply(int port, const std::string& kind, std::vector<BYTE> bytes, bool solicited);
// Chunks whose time has come go into the receive buffer (each calls the holder once).
void deliver_due_chunks();

std::string status_display(const Printer& p);

}  // namespace win::vpd::detail
