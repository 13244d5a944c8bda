// Makes the stand-in the class of the type "CopyFile" in the task program the tests run. A stand-in
// wins over the registered class (TransCopyFile), in this program only: the program avmtran
// carries out real file copies.
#include "taddin/trans_registry.h"
#include "testlib/standin_trans.h"

[[maybe_unused]] static const TransFactory standInReplaced = RegisterTransStandIn(
    TransType::CopyFile, &MakeTransaction<TransType::CopyFile, StandInTrans>);
