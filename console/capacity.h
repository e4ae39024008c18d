// The program's capacities and its no-value marker.
#pragma once

namespace console {

inline constexpr int maxyrs = 9001;  // rows of every year-indexed array
inline constexpr int maxser = 3001;  // series columns; row maxser of the year table holds totals
inline constexpr int maxseries_in_set = maxser - 1;  // so at most 3000 series fit
inline constexpr float rmiss = -999.0f;  // no value

}  // namespace console
