// Shared helpers of the paper and band tests: the paper table image the build
// made, and settings records for the lookups.
#pragma once

#include "driver/core/devmode.h"
#include "driver/core/paper.h"

#include <cstdio>
#include <vector>

namespace paper_test {

inline const std::vector<win::BYTE>& PaperTable() {
    static const std::vector<win::BYTE> bytes = [] {
        std::vector<win::BYTE> b;
        if (std::FILE* f = std::fopen(MORVEXA_PAPER_BIN, "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<win::BYTE>(c));
            std::fclose(f);
        }
        return b;
    }();
    return bytes;
}

// Settings for a lookup: paper set 0, 100 %, one page per sheet.
inline morvexa::PrivateDevMode Settings(win::INT orientation, win::INT resolution) {
    morvexa::PrivateDevMode dm{};
    dm.dmOrientation = orientation;
    dm.wResolution = resolution;
    dm.wPagesPerSheet = 1;
    dm.wScale = 100;
    dm.wPosterFactor = 1;
    return dm;
}

}  // namespace paper_test
