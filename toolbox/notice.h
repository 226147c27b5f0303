// The release number of all four programs, the maker's copyright notice that
// they write into the TIC files they create (the "Created by" line) and the
// credits line of the companion programs' banners.
#pragma once

// Release 1.20, shown as "%d.%02d".
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 20;
// The same release as text, "1.20".
inline constexpr char kVersionText[] = {'0' + kVersionMajor, '.', '0' + kVersionMinor / 10,
                                        '0' + kVersionMinor % 10, '\0'};
static_assert(kVersionMajor < 10 && kVersionMinor < 100);

constexpr const char* kCopyrightNotice = "(c) 1995-2026 The Zovek developers";
// The credits line of the companion programs' banners.
constexpr const char* kCreditsLine = "Written for FidoNet file distribution by the Zovek developers";
