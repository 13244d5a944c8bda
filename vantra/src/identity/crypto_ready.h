// libsodium is started once per process before any key is made or used.
#pragma once

namespace vantra::identity {

// Starts libsodium (once; later calls are cheap). False when it cannot start, for instance
// without a usable random source; every key operation then fails with VERR_ID_CRYPTO.
bool cryptoReady();

}  // namespace vantra::identity
