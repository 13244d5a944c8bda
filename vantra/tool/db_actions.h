// The actions of "vtool db" that list, delete, compact and share databases (db_manage.cpp).
#pragma once

#include "prologue.h"

namespace vtool {

int dbList(const Args &args);
int dbDelete(const Args &args);
int dbCompact(const Args &args);
int dbAddId(const Args &args);

}  // namespace vtool
