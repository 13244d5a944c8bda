// Which class carries out each transaction type. A transaction class registers itself in its own
// unit with one line at namespace scope:
//
//     AVMTRAN_REGISTER_TRANS(Checkout, TransCheckout);
//
// The constructor the factory calls follows kTransTypes: (database, note id, document) or, for
// the types that take it, (database, note id, document, this server's name); a class whose
// constructor does not fit does not compile. A type without a registered class is not built yet:
// the factory leaves its documents pending.
//
// Tests replace a type's class with a stand-in (ScopedTransStandIn, or RegisterTransStandIn
// from a static initialiser of a test program); a stand-in wins over the registered class.
#ifndef AVMTRAN_TADDIN_TRANS_REGISTRY_H
#define AVMTRAN_TADDIN_TRANS_REGISTRY_H

#include <cstdint>

#include "taddin/trans_types.h"
#include "zkbase.h"

class AddinTransMgmt;

// Makes the object of a type's class; may raise what the constructor raises.
using TransFactory = AddinTransMgmt *(*)(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                                         const char *serverName);

// Registers the class of `type`. A second registration of one type is a build mistake: the
// program stops with a message when it starts.
void RegisterTransClass(TransType type, TransFactory factory);

// Sets the stand-in of `type` (null: none) and returns the one it replaces.
TransFactory RegisterTransStandIn(TransType type, TransFactory factory);

// The factory in force for `type`: its stand-in, else its registered class, else null.
TransFactory TransFactoryOf(TransType type);

template <TransType kType, class Trans>
AddinTransMgmt *MakeTransaction(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                                const char *serverName) {
    if constexpr (kTransTypes[TransTypeIndex(kType)].takesServerName) {
        return new Trans(database, noteId, document, serverName);
    } else {
        (void)serverName;
        return new Trans(database, noteId, document);
    }
}

#define AVMTRAN_REGISTER_TRANS(TYPE, CLASS)                                   \
    [[maybe_unused]] static const bool avmtranRegistered##CLASS =             \
        (RegisterTransClass(TransType::TYPE,                                  \
                            &MakeTransaction<TransType::TYPE, CLASS>),        \
         true)

// A stand-in for the life of the object (tests).
class ScopedTransStandIn {
public:
    ScopedTransStandIn(TransType type, TransFactory factory)
        : type_(type), previous_(RegisterTransStandIn(type, factory)) {}
    ~ScopedTransStandIn() { RegisterTransStandIn(type_, previous_); }
    ScopedTransStandIn(const ScopedTransStandIn &) = delete;
    ScopedTransStandIn &operator=(const ScopedTransStandIn &) = delete;

private:
    TransType type_;
    TransFactory previous_;
};

#endif
