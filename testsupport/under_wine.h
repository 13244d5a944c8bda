// Whether the test runs on Windows emulated by wine rather than on Windows, for the few checks
// that meet a known difference of wine's system libraries (each says which).
#pragma once

namespace archivon_test {

bool runningUnderWine();

}  // namespace archivon_test
