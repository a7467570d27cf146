/*
 * Models a three-ink printer as a function from device RGB to Lab, samples and inverts it into two
 * lookup tables, and packs these into an ICC profile with big-endian numbers. A caller sets the
 * texts of a Lut8Profile, lets BuildTables fill its tables through DeviceToLab, and only then
 * calls WriteProfile, which copies the tables at whatever length they have. KitProfiles supplies
 * the parameter sets. The primaries file is separate but holds the same colour constants in
 * another form, so the two have to agree.
 */
#include "tools/iccgen/icc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit::icc {

namespace {

void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = std::uint8_t(x >> 24);
    v[at + 1] = std::uint8_t(x >> 16);
    v[at + 2] = std::uint8_t(x >> 8);
    v[at + 3] = std::uint8_t(x);
}
void Append32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.resize(v.size() + 4);
    Put32(v, v.size() - 4, x);
}
void AppendSig(std::vector<std::uint8_t>& v, const char* s) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(s[i]));
}
// Signed 16.16 fixed point: 0.9642 * 65536 rounds to 63190, stored as 0x0000F6D6. Going through
// int32 keeps negative values in two's complement.
std::uint32_t S15(double x) { return std::uint32_t(std::int32_t(std::lround(x * 65536.0))); }

std::vector<std::uint8_t> DescTag(const std::string& text) {
    std::vector<std::uint8_t> t;
    AppendSig(t, "desc");
    Append32(t, 0);
    Append32(t, std::uint32_t(text.size() + 1));
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    Append32(t, 0);  // Unicode language
    Append32(t, 0);  // Unicode count
    t.push_back(0);  // ScriptCode code
    t.push_back(0);
    t.push_back(0);  // ScriptCode count
    t.resize(t.size() + 67, 0);
    return t;
}

std::vector<std::uint8_t> TextTag(const std::string& text) {
    std::vector<std::uint8_t> t;
    AppendSig(t, "text");
    Append32(t, 0);
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    return t;
}

std::vector<std::uint8_t> XyzTag(double X, double Y, double Z) {
    std::vector<std::uint8_t> t;
    AppendSig(t, "XYZ ");
    Append32(t, 0);
    Append32(t, S15(X));
    Append32(t, S15(Y));
    Append32(t, S15(Z));
    return t;
}

// The matrix and the 256-entry curves before and after the grid are identities, so the grid alone
// decides the result. Its size has to be kClutBytes: 48 + 768 + 14,739 + 768 bytes make up the
// total below.
std::vector<std::uint8_t> Lut8Tag(const std::vector<std::uint8_t>& clut) {
    std::vector<std::uint8_t> t;
    AppendSig(t, "mft1");
    Append32(t, 0);
    t.push_back(3);
    t.push_back(3);
    t.push_back(kGrid);
    t.push_back(0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Append32(t, S15(r == c ? 1.0 : 0.0));
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) t.push_back(std::uint8_t(i));
    t.insert(t.end(), clut.begin(), clut.end());
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) t.push_back(std::uint8_t(i));
    return t;  // 16,323 bytes
}

// The rows of kToXyz add up to these values, to rounding, which makes bare paper come out as L*
// 100. A change here needs a matching change there.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Linear band reflectances to XYZ: the primaries the driver assumes for the
// monitor, so that a white and a grey on paper are the white and greys of D50.
constexpr double kToXyz[3][3] = {{0.386996, 0.325118, 0.252086},
                                 {0.207365, 0.680633, 0.112002},
                                 {0.012501, 0.083785, 0.728613}};

// Absorption of the three inks in the long, middle and short bands at full
// coverage; made-up values of the shape real cyan, magenta and yellow have.
constexpr double kAbsorb[3][3] = {{0.86, 0.32, 0.10}, {0.14, 0.84, 0.36}, {0.03, 0.12, 0.90}};

// The straight piece replaces the cube root near zero, where its slope would grow without limit;
// at t = 0 it gives 16/116, hence L* = 0.
double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

}  // namespace

// Each channel drives one ink, and each ink dims the three bands by multiplication. With 255, 255,
// 255 all coverages are 0, the reflectances stay 1, and the result is L* 100 with a* and b*
// practically 0.
std::array<double, 3> DeviceToLab(const PrinterModel& m, double r, double g, double b) {
    const double dev[3] = {r, g, b};
    double refl[3] = {1, 1, 1};
    for (int ink = 0; ink < 3; ++ink) {
        const double c = std::clamp((255.0 - dev[ink]) / 255.0, 0.0, 1.0);
        // At dotGain 0.20 a coverage of 0.5 prints as 1 - 0.5^1.2, about 0.56; 0 and 1 stay where
        // they are.
        const double eff = 1 - std::pow(1 - c, 1 + m.dotGain);  // dot gain fattens the mid-tones
        for (int band = 0; band < 3; ++band) refl[band] *= 1 - std::min(0.99, kAbsorb[ink][band] * m.inkStrength) * eff;
    }
    double xyz[3];
    for (int row = 0; row < 3; ++row)
        xyz[row] = kToXyz[row][0] * refl[0] + kToXyz[row][1] * refl[1] + kToXyz[row][2] * refl[2];
    const double fx = LabF(xyz[0] / kD50[0]), fy = LabF(xyz[1] / kD50[1]), fz = LabF(xyz[2] / kD50[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

namespace {
std::uint8_t ToByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
double DeltaE2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return dl * dl + da * da + db * db;
}
}  // namespace

void BuildTables(const PrinterModel& m, Lut8Profile& p) {
    p.a2b0.assign(kClutBytes, 0);
    p.b2a0.assign(kClutBytes, 0);
    auto node = [](int n) { return 255.0 * n / (kGrid - 1); };
    std::vector<std::array<double, 3>> fwd(kGrid * kGrid * kGrid);
    for (int r = 0; r < kGrid; ++r)
        for (int g = 0; g < kGrid; ++g)
            for (int b = 0; b < kGrid; ++b) {
                const auto lab = DeviceToLab(m, node(r), node(g), node(b));
                const std::size_t i = (r * kGrid + g) * kGrid + b;
                fwd[i] = lab;
                // Byte coding of Lab: L* 100 becomes 255, and a* or b* 0 becomes 128.
                p.a2b0[3 * i] = ToByte(lab[0] * 2.55);
                p.a2b0[3 * i + 1] = ToByte(lab[1] + 128);
                p.a2b0[3 * i + 2] = ToByte(lab[2] + 128);
            }
    for (int l = 0; l < kGrid; ++l)
        for (int a = 0; a < kGrid; ++a)
            for (int b = 0; b < kGrid; ++b) {
                // Undoes the byte coding above. Node 8 is 127.5, so the middle of the a* and b*
                // axes stands for -0.5, not for neutral 0.
                const std::array<double, 3> want = {node(l) / 2.55, node(a) - 128, node(b) - 128};
                // Nearest grid colour first, then a descent in device space.
                std::size_t best = 0;
                double bestE = 1e300;
                for (std::size_t i = 0; i < fwd.size(); ++i)
                    if (double e = DeltaE2(fwd[i], want); e < bestE) bestE = e, best = i;
                double dev[3] = {node(int(best / (kGrid * kGrid))), node(int(best / kGrid % kGrid)), node(int(best % kGrid))};
                // Grid nodes lie about 16 apart, so the first step is half a cell; halving from 8
                // to 0.25 gives six rounds.
                for (double step = 8; step >= 0.25; step /= 2) {
                    bool moved = true;
                    while (moved) {
                        moved = false;
                        for (int ch = 0; ch < 3; ++ch)
                            for (double dir : {-step, step}) {
                                double trial[3] = {dev[0], dev[1], dev[2]};
                                trial[ch] = std::clamp(trial[ch] + dir, 0.0, 255.0);
                                const double e = DeltaE2(DeviceToLab(m, trial[0], trial[1], trial[2]), want);
                                // The margin demands a real gain, so rounding noise cannot keep
                                // the loop moving back and forth. A trial clamped to the same
                                // point gains nothing and is refused.
                                if (e + 1e-12 < bestE) {
                                    bestE = e;
                                    std::memcpy(dev, trial, sizeof dev);
                                    moved = true;
                                }
                            }
                    }
                }
                const std::size_t i = 3 * ((l * kGrid + a) * kGrid + b);
                for (int ch = 0; ch < 3; ++ch) p.b2a0[i + ch] = ToByte(dev[ch]);
            }
    // The paper white is no ink at all, exactly.
    const std::size_t white_node = 3 * ((16 * kGrid + 8) * kGrid + 8);
    // L* node 16 with a* and b* node 8 asks for L* 100, -0.5, -0.5, for which the search could
    // pick a trace of ink. This must come after the loop, which writes the same node.
    p.b2a0[white_node] = p.b2a0[white_node + 1] = p.b2a0[white_node + 2] = 255;
}

// Lays out a 128-byte header, the tag count, 12 bytes of table per tag, then the tag data; with
// five tags the first data starts at 192. Header bytes not set below stay zero.
std::vector<std::uint8_t> WriteProfile(const Lut8Profile& p) {
    struct Tag {
        const char* sig;
        std::vector<std::uint8_t> data;
    };
    std::vector<Tag> tags = {{"desc", DescTag(p.description)},
                             {"cprt", TextTag(p.copyright)},
                             {"wtpt", XyzTag(kD50[0], kD50[1], kD50[2])},
                             {"A2B0", Lut8Tag(p.a2b0)},
                             {"B2A0", Lut8Tag(p.b2a0)}};
    std::vector<std::uint8_t> out(128, 0);
    Append32(out, std::uint32_t(tags.size()));
    const std::size_t table = out.size();
    out.resize(table + 12 * tags.size(), 0);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        while (out.size() % 4) out.push_back(0);  // every tag on a 4-byte boundary
        std::memcpy(&out[table + 12 * i], tags[i].sig, 4);
        Put32(out, table + 12 * i + 4, std::uint32_t(out.size()));
        Put32(out, table + 12 * i + 8, std::uint32_t(tags[i].data.size()));
        out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
    }
    while (out.size() % 4) out.push_back(0);
    // Only now is the final length known, padding included.
    Put32(out, 0, std::uint32_t(out.size()));
    Put32(out, 8, 0x02100000);  // version 2.1
    std::memcpy(&out[12], "prtr", 4);
    std::memcpy(&out[16], "RGB ", 4);
    std::memcpy(&out[20], "Lab ", 4);
    // Creation date, fixed so that builds are reproducible: 1998-01-05 14:03:07.
    const std::uint16_t date[6] = {1998, 1, 5, 14, 3, 7};
    for (int i = 0; i < 6; ++i) {
        out[24 + 2 * i] = std::uint8_t(date[i] >> 8);
        out[25 + 2 * i] = std::uint8_t(date[i]);
    }
    std::memcpy(&out[36], "acsp", 4);
    Put32(out, 64, 0);  // perceptual
    Put32(out, 68, S15(kD50[0]));
    Put32(out, 72, S15(kD50[1]));
    Put32(out, 76, S15(kD50[2]));
    return out;
}

const std::vector<KitProfile>& KitProfiles() {
    // One printer model, one parameter set per file: 300 and 600 dpi, the
    // plain ("d"), enhanced ("e") and photographic ("a") renderings, and the
    // 24-bit direct mode. Higher resolutions gain more dot; the enhanced
    // rendering lays down a little more ink.
    static const std::vector<KitProfile> list = {
        {"vkcl30dp.icm", "KT-9050K 300 dpi standard colour", {0.15, 1.00}},
        {"vkcl30ep.icm", "KT-9050K 300 dpi enhanced colour", {0.12, 1.05}},
        {"vkcl60dp.icm", "KT-9050K 600 dpi standard colour", {0.20, 1.00}},
        {"vkcl60ep.icm", "KT-9050K 600 dpi enhanced colour", {0.17, 1.05}},
        {"vkcl60ap.icm", "KT-9050K 600 dpi photographic colour", {0.22, 0.97}},
        {"vkcl24ap.icm", "KT-9050K 24-bit photographic colour", {0.10, 1.00}},
    };
    return list;
}

// Makes 40 bytes: the mark, three x, y pairs and the white. Each pair follows from a column of
// kToXyz: 0.386996 / (0.386996 + 0.207365 + 0.012501) is 0.6377, so both have to change together.
std::vector<std::uint8_t> DefaultPrimariesFile() {
    const float v[9] = {0.6377f, 0.3417f, 0.2984f, 0.6247f, 0.2307f, 0.1025f, 0.9642f, 1.0f, 0.8249f};
    std::vector<std::uint8_t> out = {'V', 'K', 'M', 'P'};
    for (float f : v) {
        std::uint8_t b[4];
        std::memcpy(b, &f, 4);  // little-endian, as the driver reads it
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

}  // namespace kit::icc
