// Suffixes of the engine's series files, after the data file's base name.
//
//   unit 30  "_<pass>_RAW_Data.txt"    ("PTR" for residuals of
//   unit 31  "_<pass>_RAW_Curves.txt"   power-transformed series)
//   unit 32  "_<pass>_RAW_Ratios.txt" for ratios, "_<pass>_RAW_Resids.txt"
//            or "_<pass>_PTR_Resids.txt" for residuals
// with <pass> "STD" for the first pass and "SSF" for the signal-free one.
#pragma once

#include <string>
#include <string_view>

namespace engine::detail {

inline std::string series_file_suffix(std::string_view pass, int unit, int iresid, int ipower) {
    const std::string kind = (iresid != 0 && ipower != 0) ? "PTR" : "RAW";
    std::string s = "_";
    s += pass;
    s += "_" + kind + "_";
    if (unit == 30) return s + "Data.txt";
    if (unit == 31) return s + "Curves.txt";
    return s + (iresid != 0 ? "Resids.txt" : "Ratios.txt");
}

}  // namespace engine::detail
