#pragma once

#include <cstdint>
#include <map>
#include <string>

// What the VEK board fixes outside the tables: the mapped sizes of the two
// control devices, the default device paths, and the names of the physical
// inputs and outputs with their interface indexes.
namespace Orv::Drivers::Vek {

// Bytes mapped from offset 0 of the router device (PID lookup table) and of
// the TS input/output device (IP input table).
uint32_t getRouterDeviceMemSize();
uint32_t getTsioDeviceMemSize();

std::string getDefaultRouterDevicePath();
std::string getDefaultTsioDevicePath();
// The packet-I/O control and data devices share one default path.
std::string getDefaultPktioCtrlDevicePath();
std::string getDefaultPktioDataDevicePath();

// Entries of the O-PID map, PID index 0 included (PID indexes are 12 bits).
uint32_t getOPidMapSize();
// Counts of the named interfaces in the maps below.
uint32_t getCamInputCount();
uint32_t getCamOutputCount();
uint32_t getTunerCount();
uint32_t getModulatorCount();

// Physical input index (PHYIIDX) <-> name: "tuner0".."tuner15" at 0..15,
// "cam0".."cam7" at 16..23, "tuner16".."tuner21" at 32..37. Physical output
// index (PHYOIDX) <-> name: "modulator0".."modulator15" at 0..15, "cam0".."cam7"
// at 16..23. Built before main and never changed, so any thread may read them.
extern const std::map<uint32_t, std::string> PhysInputNames;
extern const std::map<std::string, uint32_t> PhysInputIndices;
extern const std::map<uint32_t, std::string> PhysOutputNames;
extern const std::map<std::string, uint32_t> PhysOutputIndices;

// Lookups in those maps; names match exactly, case and digits included. A key
// the map does not hold raises std::out_of_range.
uint32_t getPhysInputIndex(const std::string& name);
uint32_t getPhysOutputIndex(const std::string& name);
uint32_t getTunerInputIndex(uint32_t n);       // "tuner" n
uint32_t getCamInputIndex(uint32_t n);         // "cam" n, input side
uint32_t getModulatorOutputIndex(uint32_t n);  // "modulator" n
uint32_t getCamOutputIndex(uint32_t n);        // "cam" n, output side
std::string getPhysInputName(uint32_t index);
std::string getPhysOutputName(uint32_t index);

}  // namespace Orv::Drivers::Vek
