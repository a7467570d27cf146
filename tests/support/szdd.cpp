/*
 * Makes compressed test data in two ways: by running an outside compressor on a temporary file, or
 * by packing a hand-made list of literals and matches into bytes. One item list can go through
 * szdd_stream for the compressed form and szdd_expand_items for the output to expect from a
 * decoder. Compressor failures are reported through gtest and yield an empty string.
 */
#include "tests/support/szdd.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kit::test {
namespace fs = std::filesystem;

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t expanded_length(const std::vector<SzddItem>& items) {
    std::uint32_t n = 0;
    for (const SzddItem& i : items) n += i.literal ? 1 : i.length;
    return n;
}

}  // namespace

std::string szdd_compress(std::string_view bytes) {
    if (bytes.size() < 16) {
        ADD_FAILURE() << "szdd_compress: mscompress is wrong below 16 bytes; use szdd_stream";
        return "";
    }
    // Process id plus counter give each call its own directory, so parallel test processes and
    // threads do not overwrite each other's files.
    static std::atomic<unsigned> serial{0};
    const fs::path dir = fs::temp_directory_path() /
                         ("kit-szdd-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(dir);
    const fs::path input = dir / "DATA.BIN";
    {
        // The inner scope closes the file, which flushes it before the compressor reads it.
        std::ofstream f(input, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string program = "/usr/bin/mscompress";
    std::string out;
    if (run_program({program, input.string()}) != 0) {
        ADD_FAILURE() << "szdd_compress: " << program << " failed or cannot be started";
    } else {
        std::ifstream f(dir / "DATA.BIN_", std::ios::binary);
        if (!f) {
            ADD_FAILURE() << "szdd_compress: mscompress wrote nothing";
        } else {
            out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    }
    // The error_code form does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
}

SzddItem szdd_literal(std::uint8_t byte) { return SzddItem{true, byte, 0, 0}; }

SzddItem szdd_match(std::uint16_t position, int length) {
    return SzddItem{false, 0, static_cast<std::uint16_t>(position & 0xFFF), static_cast<std::uint8_t>(length)};
}

std::vector<SzddItem> szdd_literals(std::string_view bytes) {
    std::vector<SzddItem> items;
    for (char c : bytes) items.push_back(szdd_literal(static_cast<std::uint8_t>(c)));
    return items;
}

std::string szdd_stream(const std::vector<SzddItem>& items, const SzddHeader& header) {
    std::string out = "SZDD\x88\xF0\x27\x33";
    out.push_back(header.method);
    out.push_back(header.name_char);
    // A length set in the header wins over the real count, which lets a test state a wrong one.
    put32(out, header.length.value_or(expanded_length(items)));
    for (std::size_t group = 0; group < items.size(); group += 8) {
        const std::size_t control_at = out.size();
        out.push_back(0);
        std::uint8_t control = 0;
        for (std::size_t k = 0; k < 8 && group + k < items.size(); ++k) {
            const SzddItem& i = items[group + k];
            if (i.literal) {
                // Set bits mark literals, lowest bit first: literal, match, literal gives 05h.
                control |= static_cast<std::uint8_t>(1u << k);
                out.push_back(static_cast<char>(i.byte));
            } else {
                out.push_back(static_cast<char>(i.position & 0xFF));
                // The position's top four bits share this byte with length - 3: position FF0h and
                // length 5 become F0h F2h.
                out.push_back(static_cast<char>(((i.position >> 4) & 0xF0) | ((i.length - 3) & 0x0F)));
            }
        }
        out[control_at] = static_cast<char>(control);
    }
    return out;
}

std::string szdd_expand_items(const std::vector<SzddItem>& items) {
    std::string ring(4096, ' ');
    std::size_t pos = 4096 - 16;
    std::string out;
    auto put = [&](char c) {
        out.push_back(c);
        // Output enters the ring byte by byte, so a match may read what it has just written: a
        // first literal 'A' lands at 4,080, and a match of 3 from there makes "AAAA" in all.
        ring[pos] = c;
        pos = (pos + 1) & 0xFFF;
    };
    for (const SzddItem& i : items) {
        if (i.literal) {
            put(static_cast<char>(i.byte));
            continue;
        }
        std::size_t src = i.position;
        for (int k = 0; k < i.length; ++k) {
            put(ring[src]);
            src = (src + 1) & 0xFFF;
        }
    }
    return out;
}

}  // namespace kit::test
