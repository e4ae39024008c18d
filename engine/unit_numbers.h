// The file units of a run, every one of them here so that no two files meet
// on one unit by accident. The driver's units and the engine's are both
// listed: the log and the pith-offset file are used by both.
#pragma once

namespace engine {

inline constexpr int iolog = 9;    // the log: opened by the opening, closed by the final stop
inline constexpr int iodata = 10;  // the data file, open only while it is being loaded
inline constexpr int iospec = 10;  // the spectra file (the data file's unit, free by then)
inline constexpr int ioout = 11;   // the chronology files and the processed series' file
inline constexpr int iomeas = 30;  // the engine's series files: measurements,
inline constexpr int iocurv = 31;  //   their curves,
inline constexpr int ioindx = 32;  //   and their indices
inline constexpr int iorbar = 33;  // the running-RBAR table
inline constexpr int iorcs = 70;   // the pith-offset file, later the regional-curve table

}  // namespace engine
