// The maker's copyright notice that the programs write into the TIC files they
// create (the "Created by" line).
#pragma once

constexpr const char* kCopyrightNotice = "(c) 1995-2026 The Zovek developers";
// The credits line of the companion programs' banners.
constexpr const char* kCreditsLine = "Written for FidoNet file distribution by the Zovek developers";
