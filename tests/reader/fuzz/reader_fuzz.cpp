// libFuzzer entry: any bytes end in pages or in an error, never a crash or a hang.
#include "host/reader/job.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader::ReadOptions opt;
    opt.on_page = [](reader::Page&) {};
    reader::JobResult r = reader::read_job(reader::ByteSpan(data, size), opt);
    if (!r.ok && r.error.message.empty()) __builtin_trap();
    reader::TokenList t = reader::tokenize(reader::ByteSpan(data, size));
    for (const auto& tok : t.tokens) (void)reader::describe_token(tok, reader::ByteSpan(data, size));
    return 0;
}
