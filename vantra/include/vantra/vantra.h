/* The Vantra programming interface: include this for every family of calls. */
#ifndef VANTRA_VANTRA_H
#define VANTRA_VANTRA_H

#include "vantra/vtypes.h"
#include "vantra/vstatus.h"
#include "vantra/vruntime.h"
#include "vantra/vmem.h"
#include "vantra/vlist.h"
#include "vantra/vidtable.h"
#include "vantra/vtime.h"
#include "vantra/vintl.h"
#include "vantra/vformat.h"
#include "vantra/vxlate.h"
#include "vantra/vods.h"
#include "vantra/vnames.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vattach.h"
#include "vantra/vserver.h"
#include "vantra/vformula.h"
#include "vantra/vaddin.h"
#include "vantra/vmq.h"
#include "vantra/vloader.h"
#include "vantra/vsecurity.h"
#include "vantra/vacl.h"
#include "vantra/vsearch.h"
#include "vantra/vcollection.h"
#include "vantra/vfolder.h"
#include "vantra/vfulltext.h"
#include "vantra/vmail.h"
#include "vantra/vagent.h"

#endif
