// PENDING (see engine_device.h): the link table stands in for the PDEVICE's
// own band records until they are embedded there.
#include "driver/graphics/engine_device.h"

#include <cstdlib>
#include <unordered_map>

namespace morvexa {
namespace {

struct Links {
    BandGeometry* geometry;
    BandMemory* memory;
    PaperRecord* paper;
};

std::unordered_map<const PDEVICE*, Links>& Table() {
    static std::unordered_map<const PDEVICE*, Links> table;
    return table;
}

const Links& Find(const PDEVICE* pdev) {
    auto it = Table().find(pdev);
    if (it == Table().end()) std::abort();  // an engine ran on a context nobody set up
    return it->second;
}

}  // namespace

void LinkDeviceBand(PDEVICE* pdev, BandGeometry* geometry, BandMemory* memory, PaperRecord* paper) {
    Table()[pdev] = Links{geometry, memory, paper};
}
void UnlinkDeviceBand(PDEVICE* pdev) { Table().erase(pdev); }

BandGeometry& DeviceGeometry(PDEVICE* pdev) { return *Find(pdev).geometry; }
BandMemory& DeviceBandMemory(PDEVICE* pdev) { return *Find(pdev).memory; }
const PaperRecord& DevicePaper(const PDEVICE* pdev) { return *Find(pdev).paper; }

}  // namespace morvexa
