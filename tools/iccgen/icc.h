// Writing the kit's printer colour profiles: ICC version 2 output profiles with
// 8-bit lookup tables (3 inputs, 3 outputs, 17 grid points) in both directions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit::icc {

constexpr int kGrid = 17;
constexpr std::size_t kClutBytes = kGrid * kGrid * kGrid * 3;

struct Lut8Profile {
    std::string description;          // 'desc'
    std::string copyright;            // 'cprt'
    std::vector<std::uint8_t> a2b0;   // device grid -> Lab bytes, kClutBytes, first input slowest
    std::vector<std::uint8_t> b2a0;   // Lab grid -> device bytes, kClutBytes, L slowest
};

// The whole file image. Deterministic: the same input gives the same bytes.
std::vector<std::uint8_t> WriteProfile(const Lut8Profile& p);

// The kit's printer model: device values in band sense (255 = no ink) to CIE
// L*a*b* relative to the paper, under D50.
struct PrinterModel {
    double dotGain;       // 0: linear coverage
    double inkStrength;   // scales the absorption of all three inks
};
std::array<double, 3> DeviceToLab(const PrinterModel& m, double r, double g, double b);

// Fills both tables of a profile from the model: A2B0 by the model itself,
// B2A0 by inverting it with clipping to the gamut (the device colour nearest in
// CIE 1976 delta E).
void BuildTables(const PrinterModel& m, Lut8Profile& p);

// The six profiles of the kit: file name, description and model parameters.
struct KitProfile {
    const char* file;
    const char* description;
    PrinterModel model;
};
const std::vector<KitProfile>& KitProfiles();

// tintarpp.dat with the default primaries and white (so colours come out the
// same with or without the file).
std::vector<std::uint8_t> DefaultPrimariesFile();

}  // namespace kit::icc
