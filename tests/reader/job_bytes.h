// Hand-made printer data for the reader's tests: byte strings written from
// the printer's rules, never produced by the driver's encoders.
#pragma once

#include "host/reader/job.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace readertest {

using Bytes = std::vector<std::uint8_t>;

struct Job {
    Bytes bytes;

    Job& raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Job& data(std::initializer_list<int> b) {
        for (int v : b) bytes.push_back(std::uint8_t(v));
        return *this;
    }
    Job& data(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // ESC followed by the text: esc("*r1A").
    Job& esc(std::string_view s) {
        bytes.push_back(0x1B);
        return raw(s);
    }
    // A row command with its data: row("*b", {..}) sends ESC*b<n>W and the bytes.
    Job& row(std::initializer_list<int> b, std::string_view prefix = "*b") {
        esc(prefix).raw(std::to_string(b.size())).raw("W");
        return data(b);
    }
    Job& uel() { return esc("%-12345X"); }

    // The opening the driver sends: NUL, UEL, PJL lines, ESC E, units, page
    // set-up, resolution.
    Job& header(int units = 300, std::string_view page = "&l0o26a4d1e45F", int resolution = 300) {
        data({0});
        uel();
        raw("@PJL \r\n@PJL JOB NAME=\"test\"\r\n");
        raw("@PJL SET RESOLUTION=" + std::to_string(units) + "\n");
        raw("@PJL ENTER LANGUAGE=PCL\n");
        esc("E").esc("&u" + std::to_string(units) + "D");
        esc(page);
        return esc("*t" + std::to_string(resolution) + "R");
    }
    Job& trailer() {
        esc("E");
        bytes.insert(bytes.end(), {0x1B, 0x0D, '!', '1', '2', '3', '5', '0', 'P', 0x0F});
        uel();
        raw("@PJL EOJ NAME=\"test\"\r\n");
        return uel();
    }

    reader::ByteSpan span() const { return reader::ByteSpan(bytes.data(), bytes.size()); }
    reader::JobResult read() const { return reader::read_job(span()); }
};

inline reader::ByteSpan span_of(const Bytes& b) { return reader::ByteSpan(b.data(), b.size()); }

}  // namespace readertest
