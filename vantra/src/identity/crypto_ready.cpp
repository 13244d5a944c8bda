#include "identity/crypto_ready.h"

#include <sodium.h>

namespace vantra::identity {

bool cryptoReady() {
    // sodium_init is thread-safe and returns 1 once it has already run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace vantra::identity
