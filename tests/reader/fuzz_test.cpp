// Random and mutated jobs end in pages or in an error at an offset inside the
// data, never in a crash or a hang (the sanitizer build runs these too).
#include "host/reader/job.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using readertest::Bytes;
using readertest::Job;

void read_anything(const Bytes& b) {
    reader::ReadOptions opt;
    opt.on_page = [](reader::Page&) {};
    auto r = reader::read_job(readertest::span_of(b), opt);
    if (!r.ok) {
        EXPECT_FALSE(r.error.message.empty());
        EXPECT_LE(r.error.offset, b.size());
        EXPECT_LE(r.error.command_offset, r.error.offset);
    }
    auto t = reader::tokenize(readertest::span_of(b));
    for (const auto& tok : t.tokens) (void)reader::describe_token(tok, readertest::span_of(b));
}

// A job that uses every road of the reader, to mutate.
Bytes seed_job() {
    Job j;
    // A small landscape paper keeps each of the thousands of pages cheap.
    j.header(300, "&l1o1026a1e22F", 150);
    j.esc("*v6W").data({0, 2, 8, 1, 1, 1}).esc("*p1636x0Y").esc("*r1A");
    j.esc("*b2m3v").data({0x01, 0xFF, 0x0F}).raw("2v").data({0x00, 0x0F}).raw("0W");
    j.esc("*b9m3v").data({0x78, 0x05, 0x42}).raw("0v0W").esc("*rB");
    j.esc("*v6W").data({0, 0, 8, 8, 8, 8}).esc("*r1U").esc("*p0x0Y").esc("*r1A");
    j.esc("*b5m7W").data({0, 0, 1, 0xAA, 4, 0, 3}).esc("*b3m3W").data({0x1F, 0x00, 0x77}).esc("*rB");
    j.raw("Text\r\n").esc("(s10h12V").esc("*c100a20b2P").esc("&k6H").raw("ab");
    j.esc("&f1Y").esc("&f0X").esc("*c5a5b0P").esc("&f1X").esc("&f2X").esc("&f4X");
    j.esc("%1B").raw("IN;SP1;PU10,10;PD20,20;PE=<").data({191, 191, 193, 194}).raw(";LBab").data({3});
    j.esc("%1A").raw("\f").trailer();
    return j.bytes;
}

TEST(ReaderFuzz, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 1500; ++i) {
        Bytes b(rng() % 600);
        for (auto& v : b) v = std::uint8_t(rng());
        // Half of them start like a job, so that the reader gets past the first byte.
        if (i % 2) {
            Bytes start = {0x1B, 'E'};
            b.insert(b.begin(), start.begin(), start.end());
        }
        read_anything(b);
    }
}

TEST(ReaderFuzz, MutatedJobsNeverCrash) {
    const Bytes base = seed_job();
    {
        auto r = reader::read_job(readertest::span_of(base));
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        ASSERT_EQ(r.page_count, 1) << reader::format_summary(r);
    }
    std::mt19937 rng(777);
    const std::uint8_t interesting[] = {0x00, 0x1B, 0x0C, 0x0D, 0x0A, '0', '9', ';', 'W', 'w', 'v', 0x7F,
                                        0x80, 0xFF, 0xFE, 0x9F, '-', '.', 191, 254};
    for (int i = 0; i < 4000; ++i) {
        Bytes b = base;
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            std::size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] = std::uint8_t(rng()); break;
            case 1: b[at] = interesting[rng() % sizeof interesting]; break;
            case 2: b.erase(b.begin() + long(at)); break;
            case 3: b.insert(b.begin() + long(at), interesting[rng() % sizeof interesting]); break;
            case 4: b.resize(at); break;
            }
        }
        read_anything(b);
    }
}

}  // namespace
