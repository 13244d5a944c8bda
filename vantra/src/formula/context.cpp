/*
 * Reads the international settings and the clock on first use and keeps them, so later calls on
 * the same context get identical values.
 */
#include "formula/context.h"

#include <cstring>

#include "vantra/vtime.h"

namespace vantra::formula {

const VINTL &Context::intl() {
    if (!intl_) {
        VINTL block;
        std::memset(&block, 0, sizeof block);
        OSGetIntlSettings(&block, sizeof block);
        intl_ = block;
    }
    return *intl_;
}

const TIMEDATE &Context::now() {
    if (!now_) {
        TIMEDATE t;
        OSCurrentTIMEDATE(&t);
        now_ = t;
    }
    return *now_;
}

}  // namespace vantra::formula
