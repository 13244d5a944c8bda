// Whether this process can make symbolic links. UNIX always can; Windows only for a user with the
// link privilege or in developer mode, and only through a C++ library that implements them there.
// Tests that need links skip themselves where they cannot be made.
#pragma once

namespace archivon_test {

bool symbolicLinksCanBeMade();

}  // namespace archivon_test
