// A program that talks to the simulated bi-di.386 through its own vpdif client,
// as VKSTATUS, VKDIAG and the driver each do: it counts its receive calls and
// can read from inside the receive routine, to show what is there at that time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/reset.h"
#include "vpdif/vpdif.h"

namespace vpdtest {

struct Program {
    vpdif::VpdClient client;
    int receive_calls = 0;
    std::size_t waiting_at_call = 0;  // CHECKVXDDATAAVAILABLE inside the last receive call
    bool check_in_receive = false;
    win::WORD port = 1;

    Program() {
        vpdif::VpdClientInit(client, this);
        vpdif::GETVXDENTRYPOINT(client);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    static void on_receive(void* data_segment) {
        auto* self = static_cast<Program*>(data_segment);
        ++self->receive_calls;
        if (self->check_in_receive)
            self->waiting_at_call = static_cast<std::size_t>(vpdif::CHECKVXDDATAAVAILABLE(self->client, self->port));
    }

    win::INT16 claim(win::WORD p) {
        port = p;
        return vpdif::HOOKVXDOEMCALLBACK(client, &on_receive, p);
    }
    win::INT16 release(win::WORD p) { return vpdif::RELEASEVXDOEMCALLBACK(client, &on_receive, p); }
    win::INT16 send(const std::string& bytes, win::WORD p) {
        return vpdif::PUTVXDOEMTXDATA(client, bytes.data(), static_cast<win::WORD>(bytes.size()), p);
    }
    // Everything waiting, in reads of up to 2,048 bytes.
    std::string receive_all(win::WORD p) {
        std::string out;
        char buffer[2048];
        while (vpdif::CHECKVXDDATAAVAILABLE(client, p) != 0) {
            const win::INT16 n = vpdif::GETVXDOEMRXDATA(client, buffer, sizeof buffer, p);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
};

class FreshPort : public ::testing::Test {
protected:
    void SetUp() override { win::reset_layer(); }
    void TearDown() override { win::reset_layer(); }
};

inline const std::string kUel = "\x1B%-12345X";
// The driver's three read-back requests.
inline const std::string kAskConfig = kUel + "@PJL\r\n@PJL INFO CONFIG\r\n" + kUel;
inline const std::string kAskFree = kUel + "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B*s1M" + kUel;
inline const std::string kAskMacros = kUel + "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B*s2t1I" + kUel;
inline const std::string kAskStatus = kUel + "@PJL\r\n@PJL INFO STATUS\r\n" + kUel;

inline std::string text_of(const std::vector<win::BYTE>& b) { return std::string(b.begin(), b.end()); }

}  // namespace vpdtest
