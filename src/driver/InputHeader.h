#pragma once
// Whether a line of an --input file is a header: every field is a known column name.  Any
// other line is data and is checked as data, so a mistyped first line is reported rather
// than skipped.  The one rule for every reader of survey lines.

#include <span>
#include <string_view>

namespace basMain {

// The names a header may use, as the README and --help list them: the column names
// (USER START_NAME START_X START_Y END_NAME END_X END_Y), the short forms FROM TO START
// END X Y X1 Y1 X2 Y2 SX SY EX EY, and the Japanese 利用者 ユーザー ユーザ 始点 始点名 始点X 始点Y 終点
// 終点名 終点X 終点Y X座標 Y座標.  Letter case, full-width letters and the separators
// " ", "_" and "-" inside a name do not matter.
inline constexpr std::string_view kHeaderNamesText =
    "USER START_NAME START_X START_Y END_NAME END_X END_Y FROM TO START END X Y X1 Y1 X2 Y2 SX SY EX EY "
    "START_LAT START_LON END_LAT END_LON LAT LON LATITUDE LONGITUDE "
    "利用者 ユーザー ユーザ 始点 始点名 始点X 始点Y 終点 終点名 終点X 終点Y X座標 Y座標 "
    "緯度 経度 始点緯度 始点経度 終点緯度 終点経度";

// True when fields is not empty and each of them is one of the names above.
bool IsHeaderLine(std::span<const std::string_view> fields);

// True for a line "sep=C" (C any one character) that spreadsheets write first to name the
// field separator; sets separator to C.
bool IsSeparatorLine(std::string_view line, char& separator);

}  // namespace basMain
