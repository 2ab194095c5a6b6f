/*
 * Supplies the fixed facts of the platform: device paths, memory sizes and tables that translate
 * between connector names and indices. The tables are built once during static initialisation and
 * are constant from then on. The lookup functions use at(), so an unknown name or index throws
 * std::out_of_range. They must not be called from static initialisers of other source files,
 * because the order between files is not fixed.
 */
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"

namespace Orv::Drivers::Vek {

namespace {

constexpr uint32_t TunersBeforeCams = 16;
constexpr uint32_t TunersAfterCams = 6;
constexpr uint32_t Cams = 8;
constexpr uint32_t Modulators = 16;
constexpr uint32_t CamIndex = 16;        // the first cam, on both sides
constexpr uint32_t LateTunerIndex = 32;  // "tuner16"

// Adds prefix + (firstNumber + k) at index firstIndex + k for k < count.
void addNumbered(std::map<uint32_t, std::string>& names, const std::string& prefix, uint32_t firstNumber,
                 uint32_t firstIndex, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        // emplace() keeps an entry that is already there, so overlapping index ranges would
        // silently lose the later name.
        names.emplace(firstIndex + k, prefix + std::to_string(firstNumber + k));
    }
}

std::map<uint32_t, std::string> inputNames()
{
    std::map<uint32_t, std::string> names;
    addNumbered(names, "tuner", 0, 0, TunersBeforeCams);
    addNumbered(names, "cam", 0, CamIndex, Cams);
    // The numbers run on from the first block while the indices jump: "tuner16" is 32 and
    // "tuner21" is 37. Indices 24 to 31 name no input.
    addNumbered(names, "tuner", TunersBeforeCams, LateTunerIndex, TunersAfterCams);
    return names;
}

std::map<uint32_t, std::string> outputNames()
{
    std::map<uint32_t, std::string> names;
    addNumbered(names, "modulator", 0, 0, Modulators);
    // Cams fill 16 to 23, directly after the modulators, so "cam3" is 19 as an input and as an
    // output.
    addNumbered(names, "cam", 0, CamIndex, Cams);
    return names;
}

std::map<std::string, uint32_t> inverted(const std::map<uint32_t, std::string>& names)
{
    std::map<std::string, uint32_t> indices;
    for (const auto& [index, name] : names) {
        // Names have to be unique within one table; of two equal names only the lower index would
        // be kept.
        indices.emplace(name, index);
    }
    return indices;
}

}  // namespace

// Defined in this order on purpose: the inverse maps are built from the
// forward ones during the same static initialisation.
const std::map<uint32_t, std::string> PhysInputNames = inputNames();
const std::map<std::string, uint32_t> PhysInputIndices = inverted(PhysInputNames);
const std::map<uint32_t, std::string> PhysOutputNames = outputNames();
const std::map<std::string, uint32_t> PhysOutputIndices = inverted(PhysOutputNames);

uint32_t getRouterDeviceMemSize()
{
    return 0x20000;
}

uint32_t getTsioDeviceMemSize()
{
    return 0x4000;
}

std::string getDefaultRouterDevicePath()
{
    return "/dev/zozerir_pidlut";
}

std::string getDefaultTsioDevicePath()
{
    return "/dev/zozerir_iplut";
}

std::string getDefaultPktioCtrlDevicePath()
{
    return "/dev/zozerir_pktio";
}

std::string getDefaultPktioDataDevicePath()
{
    // Control and data share one device node, so a change to the control path moves both.
    return getDefaultPktioCtrlDevicePath();
}

uint32_t getOPidMapSize()
{
    return 0x1000;
}

uint32_t getCamInputCount()
{
    return Cams;
}

uint32_t getCamOutputCount()
{
    return Cams;
}

uint32_t getTunerCount()
{
    return TunersBeforeCams + TunersAfterCams;
}

uint32_t getModulatorCount()
{
    return Modulators;
}

uint32_t getPhysInputIndex(const std::string& name)
{
    return PhysInputIndices.at(name);
}

uint32_t getPhysOutputIndex(const std::string& name)
{
    return PhysOutputIndices.at(name);
}

uint32_t getTunerInputIndex(uint32_t n)
{
    // Takes the tuner's number, not its index: 15 gives 15, 16 gives 32, and 22 throws.
    return getPhysInputIndex("tuner" + std::to_string(n));
}

uint32_t getCamInputIndex(uint32_t n)
{
    return getPhysInputIndex("cam" + std::to_string(n));
}

uint32_t getModulatorOutputIndex(uint32_t n)
{
    return getPhysOutputIndex("modulator" + std::to_string(n));
}

uint32_t getCamOutputIndex(uint32_t n)
{
    return getPhysOutputIndex("cam" + std::to_string(n));
}

std::string getPhysInputName(uint32_t index)
{
    // Throws inside the gap as well: index 24 has no name although 32 has one.
    return PhysInputNames.at(index);
}

std::string getPhysOutputName(uint32_t index)
{
    return PhysOutputNames.at(index);
}

}  // namespace Orv::Drivers::Vek
